#!/usr/bin/env bash
# scripts/build-targets.sh builds the host build's pil_target_<name> of each target the host
# build can build, names what each skipped one lacks as the host build says it, and refuses
# names that are not cross-built targets.
#   build_targets_test.sh <the checkout's scripts folder>
set -euo pipefail
source "$(dirname "$0")/stand_ins.sh"
make_checkout "$1" build-targets.sh
export QSIM_BUILD_DIR="$work/build"
export STATUS_LINES=$'host native\naarch64 built\ncortex-m3 skipped: arm-none-eabi-gcc not found (package gcc-arm-none-eabi)\nriscv64 built'

out="$("$root/scripts/build-targets.sh" -j 3)" || fail "build-targets.sh failed"
grep -qxF "cmake --build $QSIM_BUILD_DIR -j 3 --target pil_target_aarch64 pil_target_riscv64" \
  "$log" || fail "not the built targets' pil_target_<name>"
grep -qxF "build-targets: skipped cortex-m3 (arm-none-eabi-gcc not found (package gcc-arm-none-eabi))" \
  <<<"$out" || fail "the skipped target's reason is missing: $out"

: >"$log"
out="$("$root/scripts/build-targets.sh" cortex-m3)" || fail "build-targets.sh cortex-m3 failed"
! grep -q -- "--build" "$log" || fail "built although the only target named was skipped"

for name in host nosuch; do
  if "$root/scripts/build-targets.sh" "$name" 2>"$work/err"; then fail "accepted '$name'"; fi
  grep -qF "$name" "$work/err" || fail "the refusal of '$name' does not name it"
done
echo "build_targets_test: built, skipped and refused as the host build says"
