#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the plots need, only those missing.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libmatio-dev libzip-dev libexpat1-dev libcli11-dev nlohmann-json3-dev python3 man-db zsh libssl-dev chromium gnuplot-nox clang libclang-rt-14-dev clang-format valgrind
          slurm-wlm munge)
# The PIL targets' cross toolchains, C libraries and emulators, as targets/targets.txt names them.
table="$(dirname "$0")/../targets/targets.txt"
while read -r name kind compiler flags emulator machine pil_packages; do
  case "$name" in ''|'#'*) continue;; esac
  [ "$pil_packages" = "-" ] && continue
  IFS=, read -r -a row <<<"$pil_packages"
  packages+=("${row[@]}")
done <"$table"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
