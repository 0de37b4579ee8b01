#!/usr/bin/env bash
# Installs what is missing, builds, and runs `qsim verify` on its defaults: the model in all
# three forms (normal, modelref, sil) against the direct call, bit for bit. Extra arguments go
# to qsim verify (e.g. scripts/verify.sh --protocol udp --output-dir out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec build/default/bin/qsim verify "$@"
