# Sourced by the script tests: a scratch copy of the checkout's scripts beside stand-ins for
# the programs they drive, each of which logs what it was asked to do.
#   make_checkout <the checkout's scripts folder> <script> ...
# sets work (removed at exit), root (the copy: $root/scripts/<script>), log and PATH (the
# stand-ins first). The cmake stand-in: configuring with -B makes the folder's cache and a
# qsim there that logs its arguments; `cmake <folder>` writes <folder>/targets/status.txt from
# $STATUS_LINES.

make_checkout() {
  local scripts="$1"
  shift
  work="$(mktemp -d "${TMPDIR:-/tmp}/scripts-test-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  root="$work/root"
  log="$work/log"
  mkdir -p "$root/scripts" "$work/stand-ins"
  for script in "$@" host-build.sh; do cp "$scripts/$script" "$root/scripts/"; done
  printf '#!/bin/sh\nexit 0\n' >"$root/scripts/install-deps.sh"
  cat >"$work/stand-ins/cmake" <<STANDIN
#!/usr/bin/env bash
echo "cmake \$*" >>"$log"
if [ \$# -eq 1 ] && [ -d "\$1" ]; then
  mkdir -p "\$1/targets"
  printf '%s\n' "\$STATUS_LINES" >"\$1/targets/status.txt"
fi
while [ \$# -gt 0 ]; do
  if [ "\$1" = "-B" ]; then
    mkdir -p "\$2/bin"
    touch "\$2/CMakeCache.txt"
    printf '#!/bin/sh\necho "qsim in %s: \$*" >>"$log"\n' "\$2" >"\$2/bin/qsim"
    chmod +x "\$2/bin/qsim"
  fi
  shift
done
STANDIN
  chmod +x "$root/scripts/"*.sh "$work/stand-ins/cmake"
  : >"$log"
  PATH="$work/stand-ins:$PATH"
}

fail() {
  echo "$(basename "$0"): $1" >&2
  echo "--- what ran:" >&2
  cat "$log" >&2 || true
  exit 1
}
