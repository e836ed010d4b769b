#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the monitor and runs it with the simulation source. Without a
# display it says so and renders every page offscreen to PNG files instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/app
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKBMS_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target kestrelon-bms kbms-screenshot

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    out="$PWD/shots"
    echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "Rendering every page of the monitor offscreen instead, into: $out"
    QT_QPA_PLATFORM=offscreen "$build/tools/screenshot/kbms-screenshot" --size 1440x780 --out "$out"
    QT_QPA_PLATFORM=offscreen "$build/tools/screenshot/kbms-screenshot" --size 430x800 --out "$out"
    exit 0
fi
exec "$build/src/app/kestrelon-bms" "$@"
