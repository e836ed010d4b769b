#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and fuzzes each for the given number of seconds (default 60),
# starting from a copy of its seed corpus. Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/install-deps.sh

build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKBMS_SANITIZE=ON -DKBMS_FUZZ=ON
cmake --build "$build" -j"$(nproc)" --target fuzz_protocol

work="$build/corpus/protocol"
mkdir -p "$work"
cp -n fuzz/corpus/protocol/* "$work"/
"$build/fuzz/fuzz_protocol" -max_total_time="$seconds" -max_len=4096 "$work" fuzz/corpus/protocol
