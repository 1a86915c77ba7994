#!/bin/sh
# Installs what is missing, builds everything and runs every test under a
# virtual X server. BRIGHTMOOR_SANITIZE=1 builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (as CI does); BRIGHTMOOR_WERROR=1 makes compiler
# warnings errors (as CI does); BUILD_DIR chooses the build folder.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
SAN="${BRIGHTMOOR_SANITIZE:-0}"
if [ "$SAN" = 1 ]; then DEFAULT_DIR=build-san; else DEFAULT_DIR=build-test; fi
BUILD_DIR="${BUILD_DIR:-$DEFAULT_DIR}"
SAN_FLAG=OFF; [ "$SAN" = 1 ] && SAN_FLAG=ON
WERROR_FLAG=OFF; [ "${BRIGHTMOOR_WERROR:-0}" = 1 ] && WERROR_FLAG=ON
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIGHTMOOR_SANITIZE=$SAN_FLAG \
  -DBRIGHTMOOR_WERROR=$WERROR_FLAG >/dev/null
cmake --build "$BUILD_DIR"
cd "$BUILD_DIR"
# Every test case runs in a program of its own: -noreset keeps the X server
# from resetting (and refusing connections meanwhile) whenever its last
# client has left.
xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" ctest --output-on-failure -j"$(nproc)" "$@"
