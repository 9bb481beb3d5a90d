#!/usr/bin/env bash
# Builds a Release tree and starts Zawameki.
#   ./run.sh            the desktop program (the headless server until the desktop program exists)
#   ./run.sh server ... the headless lobby server; further arguments go to zawameki-server
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
./scripts/install-deps.sh
build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZW_BUILD_TESTS=OFF -DZW_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"

if [[ ${1:-} == server || ! -x $build/src/zawameki ]]; then
  [[ ${1:-} == server ]] && shift
  exec "$build/src/zawameki-server" "$@"
fi
exec "$here/scripts/zawameki-launch" "$here/$build"
