#!/usr/bin/env bash
# Cross-builds the XIL application for the PIL targets of targets/targets.txt through the host
# build, which decides what each target's build is and whether its toolchain is installed
# (targets/host_build.cmake): target NAME is the host build's pil_target_NAME, built into
# <build>/bin/targets/NAME/ where qsim finds it. Says which targets it built and which it
# skipped, with what each skipped one lacks.
#   scripts/build-targets.sh [-j N] [name ...]      default: every target
# QSIM_BUILD_DIR names the host build (default: build/default of this checkout); it is
# configured with the default preset when it holds no build yet.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/host-build.sh"
parse_jobs "$@"
shift "$jobs_args"
host_build_dir "$root"
# Configured again, so that a toolchain installed since the last configure is found.
cmake "$build" >/dev/null
status="$build/targets/status.txt"
wanted=("$@")
if [ ${#wanted[@]} -eq 0 ]; then
  mapfile -t wanted < <(awk '$2 != "native" { print $1 }' "$status")
fi
goals=()
built=()
skipped=()
for name in "${wanted[@]}"; do
  line="$(awk -v n="$name" '$1 == n' "$status")"
  case "$line" in
    '') echo "build-targets: no target '$name' in targets/targets.txt" >&2; exit 2 ;;
    "$name native") echo "build-targets: $name is the host build's own program" >&2; exit 2 ;;
    "$name built") goals+=("pil_target_$name"); built+=("$name -> $build/bin/targets/$name/") ;;
    *) skipped+=("$name (${line#"$name skipped: "})") ;;
  esac
done
if [ ${#goals[@]} -gt 0 ]; then
  cmake --build "$build" -j "$jobs" --target "${goals[@]}"
fi
for b in "${built[@]}"; do echo "build-targets: built $b"; done
for s in "${skipped[@]}"; do echo "build-targets: skipped $s"; done
