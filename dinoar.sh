#!/usr/bin/env bash
# Set-up and entry point: installs missing Debian packages, configures, builds,
# then runs the app or the tests.
#   ./dinoar.sh run [args...]   set up and start the app
#   ./dinoar.sh test            set up and run the tests
#   ./dinoar.sh build [preset]  set up and build only
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

install_packages() {
  local wanted missing=()
  mapfile -t wanted < <(grep -v '^\s*#' tools/packages.txt | grep -v '^\s*$')
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
  local preset=${1:-release}
  shift || true
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "$@"
}

cmd=${1:-run}
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    install_packages
    build release --target dinoar
    exec ./build/release/app/dinoar "$@"
    ;;
  test)
    install_packages
    build debug
    ctest --preset debug -j "$(nproc)"
    # A short run of every loader's fuzz target from a fixed seed (long runs: tools/fuzz.sh).
    build fuzz
    ctest --preset fuzz -j "$(nproc)"
    ;;
  build)
    install_packages
    build "${1:-release}"
    ;;
  *)
    echo "usage: $0 run [args...] | test | build [preset]" >&2
    exit 2
    ;;
esac
