#!/usr/bin/env bash
# scripts/verify.sh with QSIM_BUILD_DIR naming a folder that holds no build yet: it must
# configure, build and run qsim in that folder, and leave the checkout's own build/ alone.
#   verify_build_dir_test.sh <the checkout's scripts folder>
set -euo pipefail
source "$(dirname "$0")/stand_ins.sh"
make_checkout "$1" verify.sh
mkdir "$work/caller"
build="$work/fresh build"
(cd "$work/caller" && QSIM_BUILD_DIR="$build" "$root/scripts/verify.sh" -j 2 --tolerance 0) ||
  fail "verify.sh failed"
grep -qxF "cmake -S $root --preset default -B $build" "$log" ||
  fail "not configured into QSIM_BUILD_DIR ($build)"
grep -q "^cmake --build $build -j 2 --target " "$log" || fail "not built in QSIM_BUILD_DIR"
grep -qxF "qsim in $build: verify --tolerance 0" "$log" || fail "qsim not run from QSIM_BUILD_DIR"
[ ! -e "$root/build" ] || fail "the checkout's own build/ was configured"
echo "verify_build_dir_test: configured, built and ran in $build"
