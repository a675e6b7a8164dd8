#!/bin/sh
# Installs what is missing, builds, and runs every test: the whole suite
# (logic, media and window tests) in one build under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak detection, the converter's engine tests
# under ThreadSanitizer, and a short run of each fuzz target (tests/fuzz).
# The run command (scripts/run.sh) builds the plain program into build/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

# Our own code builds warning-free: the test builds treat warnings as errors.
# The whole suite, optimised (media and window tests stay quick), under
# AddressSanitizer and UndefinedBehaviorSanitizer. Programs the tests start
# (tessary-convert, tessary, Upgrade) are the sanitized ones too. Leaks inside
# system libraries that keep memory to the end of the process are suppressed
# by library name (tests/sanitizer/lsan.supp); our own code is fully checked.
# -O1 with line tables only (-g1): reports keep their files and lines, the
# tests spend their time in FFmpeg's own optimised code anyway, and the build
# takes about half as long as at -O2 with full debugging information.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_SANITIZE=ON -DTESSARY_WERROR=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DTESSARY_BUILD_BENCH=OFF
cmake --build build-sanitize --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs" --timeout 1200

# The converter's threads (worker, pause, resume and stop from another
# thread, notifications, the frame hook) under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_SANITIZE_THREAD=ON -DTESSARY_WERROR=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DTESSARY_BUILD_UI=OFF -DTESSARY_BUILD_BENCH=OFF
cmake --build build-tsan --parallel "$jobs" --target media_engine_tests media_pipeline_tests media_output_file_tests edit_hook_thread_tests
for program in media_engine_tests media_pipeline_tests media_output_file_tests edit_hook_thread_tests; do
    TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/sanitizer/tsan.supp" "build-tsan/tests/$program"
done

# A short run of every fuzz target on its corpus and its kept findings.
sh scripts/fuzz.sh 8
