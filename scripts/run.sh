#!/bin/sh
# Installs what is missing, builds Brightmoor and starts it.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIGHTMOOR_TESTS=OFF -DBRIGHTMOOR_BENCH=OFF >/dev/null
cmake --build build --target brightmoor
exec build/src/shell/brightmoor "$@"
