#!/usr/bin/env bash
# Installs what is missing, builds what `qsim verify` needs (qsim, the three plug-ins, Quillet and
# the host-side transport; no tests, no benchmarks) and runs it: the model in all three forms
# (normal, modelref, sil) against the direct call, bit for bit.
#   scripts/verify.sh [-j N] [qsim verify options]    e.g. scripts/verify.sh -j 4 --output-dir out
# Relative paths in the options are taken from the folder it is called from. QSIM_BUILD_DIR names
# another build tree (default: build/default of this checkout).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/host-build.sh"
parse_jobs "$@"
shift "$jobs_args"
"$root/scripts/install-deps.sh"
host_build_dir "$root"
targets=(qsim Orrery Quillet_msf Quillet_ssf Quillet rtiostream_tcpip)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
exec "$build/bin/qsim" verify "$@"
