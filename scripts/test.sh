#!/bin/sh
# Installs what is missing, builds, and runs every test: the full suite in the
# normal build, then the logic tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the converter's engine tests under
# ThreadSanitizer, and a short run of each fuzz target (tests/fuzz).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

sh scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

# The logic tests under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=ON \
    -DTESSARY_BUILD_UI=OFF -DTESSARY_BUILD_BENCH=OFF
cmake --build build-sanitize --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs" -L logic --timeout 600

# The converter's threads (worker, pause, resume and stop from another
# thread, notifications, the frame hook) under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_SANITIZE_THREAD=ON \
    -DTESSARY_BUILD_UI=OFF -DTESSARY_BUILD_BENCH=OFF
cmake --build build-tsan --parallel "$jobs" --target media_engine_tests media_output_file_tests
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/sanitizer/tsan.supp" build-tsan/tests/media_engine_tests
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/sanitizer/tsan.supp" build-tsan/tests/media_output_file_tests

# A short run of every fuzz target on its corpus and its kept findings.
sh scripts/fuzz.sh 8
