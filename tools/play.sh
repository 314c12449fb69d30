#!/bin/bash
# Installs what the game needs, builds only the korvel program and plays the
# demo world. It plays a copy of demo/ in the build folder, so that saved
# games and saved edits stay there and never change the repository; remove
# build/release/demo to start again from the repository's demo.
# Arguments are passed to korvel (korvel --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build/release
source "$ROOT/tools/packages.sh"

install_packages $GAME_PACKAGES
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF \
        >/dev/null
fi
echo "== building korvel"
cmake --build "$BUILD" -j "$(nproc)" --target korvel -- --quiet
if [ ! -d "$BUILD/demo" ]; then
    cp -rL "$ROOT/demo" "$BUILD/demo"
fi
cd "$BUILD/demo"
exec "$BUILD/korvel" "$@"
