#!/usr/bin/env bash
# Cross-builds the XIL application for every PIL target of targets/targets.txt whose toolchain is
# installed, each with its preset (cmake --preset pil-<name>) into build/pil-<name>/, and says
# which targets it skipped and which package each one lacks. (The host build, preset "default",
# builds the same targets beside qsim on its own; this script is for the programs alone.)
#   scripts/build-targets.sh [name ...]      default: every target
set -euo pipefail
cd "$(dirname "$0")/.."
wanted=("$@")
built=()
skipped=()
while read -r name kind compiler flags emulator machine packages; do
  case "$name" in ''|'#'*) continue;; esac
  [ "$kind" = "native" ] && continue
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then continue; fi
  IFS=, read -r compiler_package library_package emulator_package <<<"$packages"
  if ! command -v "${compiler}gcc" >/dev/null 2>&1; then
    skipped+=("$name (needs ${compiler}gcc: package $compiler_package, and $library_package)")
    continue
  fi
  echo "build-targets: $name"
  cmake --preset "pil-$name" >/dev/null
  cmake --build --preset "pil-$name" -j "$(nproc)"
  built+=("$name -> build/pil-$name/bin/targets/$name/")
done <targets/targets.txt
for b in "${built[@]}"; do echo "build-targets: built $b"; done
for s in "${skipped[@]}"; do echo "build-targets: skipped $s"; done
