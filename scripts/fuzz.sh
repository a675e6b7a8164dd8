#!/bin/sh
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz/ and runs each
# for SECONDS seconds (default 8) on its seed corpus and its kept findings.
#
#     sh scripts/fuzz.sh [SECONDS] [TARGET...]
#
# A finding stops the script; the input that found it is left in
# build-fuzz/findings/TARGET/. Fixed findings are kept as regression inputs in
# tests/fuzz/regressions/TARGET/.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-8}
[ $# -gt 0 ] && shift
targets=${*:-"fuzz_catalogue fuzz_ini fuzz_time_text fuzz_probe fuzz_frame_hook fuzz_update fuzz_uninstall_list"}
jobs=$(nproc 2>/dev/null || echo 2)
# The clang of this Debian release, with its libFuzzer.
. scripts/debian-release.sh
release=$(debian_release) || exit 1
clang=$(release_clang "$release")

launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
# shellcheck disable=SC2086
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="clang-$clang" -DCMAKE_CXX_COMPILER="clang++-$clang" $launcher \
    -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option -DTESSARY_FUZZ=ON -DTESSARY_WERROR=OFF -DTESSARY_BUILD_UI=OFF -DTESSARY_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz --parallel "$jobs" --target $targets

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in $targets; do
    corpus=build-fuzz/corpus/$target
    findings=build-fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    inputs=""
    for dir in tests/fuzz/corpus/$target tests/fuzz/regressions/$target; do
        [ -d "$dir" ] && inputs="$inputs $dir"
    done
    echo "fuzz: $target for ${seconds}s"
    # shellcheck disable=SC2086
    build-fuzz/fuzz/$target -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" $inputs 2>"$findings/log" ||
        { tail -n 60 "$findings/log" >&2; echo "fuzz: $target found a fault; input in $findings/" >&2; exit 1; }
    grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$findings/log" | tail -n 2 || true
done
