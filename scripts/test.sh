#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds every test with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs them all. Services the tests need (broker, keyring, servers) are started by the tests or
# by this script, and stopped before it returns. Extra arguments go to ctest (for example -L unit).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKBMS_SANITIZE=ON -DKBMS_BUILD_TESTS=ON
cmake --build "$build" -j"$(nproc)"

# A private session bus with an unlocked keyring, so credential-store tests never reach a user's own.
exec dbus-run-session -- scripts/with-keyring.sh \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
