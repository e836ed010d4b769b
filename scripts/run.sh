#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the monitor and runs it with the simulation source.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/app
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKBMS_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)"

app="$build/src/app/kestrelon-bms"
if [ ! -x "$app" ]; then
    echo "The window is not built yet; the protocol library is: $build/src/protocol/libbms_protocol.a"
    echo "Once it exists this script launches: $app"
    exit 0
fi
exec "$app" "$@"
