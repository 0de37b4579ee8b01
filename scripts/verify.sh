#!/usr/bin/env bash
# Installs what is missing, builds what `qsim verify` needs (qsim, the three plug-ins, Quillet and
# the host-side transport; no tests, no benchmarks) and runs it: the model in all three forms
# (normal, modelref, sil) against the direct call, bit for bit.
#   scripts/verify.sh [-j N] [qsim verify options]    e.g. scripts/verify.sh -j 4 --output-dir out
# Relative paths in the options are taken from the folder it is called from. QSIM_BUILD_DIR names
# another build tree (default: build/default of this checkout).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
case "${1:-}" in
  -j) jobs="${2:-}"; shift 2 || { echo "verify.sh: -j needs a number" >&2; exit 2; } ;;
  -j*) jobs="${1#-j}"; shift ;;
esac
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "verify.sh: -j '$jobs': expected a positive number of build jobs" >&2
  exit 2
fi
build="${QSIM_BUILD_DIR:-$root/build/default}"
"$root/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset default >/dev/null)
fi
targets=(qsim Orrery Quillet_msf Quillet_ssf Quillet rtiostream_tcpip)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
exec "$build/bin/qsim" verify "$@"
