#!/usr/bin/env bash
# Builds and runs every test: the ordinary build (all layers, UI included),
# then platform, protocol and engine again under AddressSanitizer and
# UndefinedBehaviorSanitizer with the fuzz targets, which run briefly, and
# once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
status=0
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600 || status=1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQR_SANITIZE=ON -DQR_FUZZ=ON -DQR_BUILD_UI=OFF -DQR_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900 || status=1

# The workers, the main-thread hand-overs and the servers' threads: a data
# race or a lock-order inversion ends the test program, and fails the run.
# Optimised, as the threads' timing should stay near the real program's.
export TSAN_OPTIONS=halt_on_error=1
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQR_SANITIZE_THREAD=ON -DQR_BUILD_UI=OFF -DQR_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 900 || status=1
exit $status
