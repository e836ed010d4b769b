#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds libFuzzer targets with clang and fuzzes them, starting from a copy of each seed corpus. Not part
# of the test command (the seed corpora replay there as tests labelled fuzz).
#
#   bash scripts/fuzz.sh [SECONDS]                     the protocol target, SECONDS (default 60)
#   bash scripts/fuzz.sh TARGET [SECONDS] [ARGS...]    one target, e.g. fuzz_mqtt_packets 600
#   bash scripts/fuzz.sh all [SECONDS] [ARGS...]       every target in turn, SECONDS each
#
# Targets: fuzz_protocol, fuzz_mqtt_packets, fuzz_mqtt_payload, fuzz_serial_receive, fuzz_record_file,
# fuzz_settings_json. SECONDS 0 means no time limit; ARGS go to libFuzzer (for example -runs=10000000).
# New inputs collect in build/fuzz/corpus/NAME, findings in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(fuzz_protocol fuzz_mqtt_packets fuzz_mqtt_payload fuzz_serial_receive fuzz_record_file
    fuzz_settings_json)
targets=(fuzz_protocol)
if [[ $# -gt 0 && ! $1 =~ ^[0-9]+$ ]]; then
    if [[ $1 == all ]]; then
        targets=("${all_targets[@]}")
    elif [[ " ${all_targets[*]} " == *" $1 "* ]]; then
        targets=("$1")
    else
        echo "unknown target '$1'; one of: all ${all_targets[*]}" >&2
        exit 2
    fi
    shift
fi
seconds=${1:-60}
shift || true

scripts/install-deps.sh

build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKBMS_SANITIZE=ON -DKBMS_FUZZ=ON
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    # Long enough for what each target needs to reach: the serial buffer's 8192-byte ceiling, an archive
    # over its 2000-sample cap, a record file with a few slots.
    case $name in
        serial_receive) max_len=12000 ;;
        settings_json) max_len=20000 ;;
        *) max_len=4096 ;;
    esac
    work="$build/corpus/$name"
    mkdir -p "$work"
    cp -n "fuzz/corpus/$name"/* "$work"/
    echo "== $target: ${seconds} s"
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
        -artifact_prefix="$build/artifacts/$name-" "$@" "$work" "fuzz/corpus/$name"
done
