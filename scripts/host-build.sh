# Sourced by the scripts that drive the host build (verify.sh, build-targets.sh): its folder
# and the number of build jobs.

# Sets jobs from a leading "-j N" or "-jN" among the arguments (default: the number of
# processors) and jobs_args to how many arguments that took.
parse_jobs() {
  jobs="$(nproc)"
  jobs_args=0
  case "${1:-}" in
    -j) jobs="${2:-}"; jobs_args=2 ;;
    -j*) jobs="${1#-j}"; jobs_args=1 ;;
  esac
  if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "$(basename "$0"): -j '$jobs': expected a positive number of build jobs" >&2
    exit 2
  fi
}

# Sets build to the host build's folder: QSIM_BUILD_DIR (relative to the calling folder) or
# build/default of the checkout at $1; configures it with the default preset's settings when
# it holds no build yet.
host_build_dir() {
  build="${QSIM_BUILD_DIR:-$1/build/default}"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$1" --preset default -B "$build" >/dev/null
  fi
}
