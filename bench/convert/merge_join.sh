#!/bin/bash
# The merge join stage beside ffmpeg's concat demuxer with stream copy, on the
# same parts: three 640x360 H.264/AAC parts in MP4 as the first pass of a
# merge group writes them. Each side runs RUNS times, interleaved; the best
# wall time counts. Prints the wall time ratio; the goal is at most 1.0.
#
#   bench/convert/merge_join.sh [TESSARY_MERGE_JOIN_BENCH]
#
# Environment: RUNS (default 5), SECONDS_PART (length of each part, default 30).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
join=${1:-$root/build/bench/tessary-merge-join-bench}
runs=${RUNS:-5}
seconds=${SECONDS_PART:-30}

for tool in ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "merge_join.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$join" ] || { echo "merge_join.sh: no tessary-merge-join-bench at $join" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-merge-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/parts" "$work/out"
echo "making parts in $work/parts ..." >&2
for part in 1 2 3; do
    ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds" \
        -f lavfi -i "sine=frequency=$((300 * part)):sample_rate=44100:duration=$seconds" \
        -c:v libx264 -preset veryfast -b:v 1000k -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 \
        "$work/parts/Merge_Temp_(new_$part).mp4"
    printf "file '%s'\n" "$work/parts/Merge_Temp_(new_$part).mp4" >>"$work/parts.txt"
done

wall() {  # COMMAND...: the wall time of one run in seconds
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f "%e" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
        echo "merge_join.sh: $* failed:" >&2
        cat "$work/err.txt" >&2
        exit 1
    }
    cat "$work/time.txt"
}

ours=() theirs=()
for ((i = 0; i < runs; i++)); do
    ours+=("$(wall "$join" "$work/out" "$work"/parts/*.mp4)")
    theirs+=("$(wall ffmpeg -nostdin -hide_banner -loglevel error -y -f concat -safe 0 -i "$work/parts.txt" \
        -c copy "$work/out/ffmpeg.mp4")")
done
best_ours=$(printf "%s\n" "${ours[@]}" | sort -g | head -n 1)
best_theirs=$(printf "%s\n" "${theirs[@]}" | sort -g | head -n 1)
awk -v t="$best_ours" -v f="$best_theirs" 'BEGIN {
    r = (f > 0 ? t / f : 0)
    printf "%-22s %9s %9s %7s %s\n", "case", "wall(s)", "ffmpeg", "ratio", "goal"
    printf "%-22s %9.2f %9.2f %7.3f %s (<= 1.0)\n", "merge-join-3x-copy", t, f, r, (r <= 1.0 ? "met" : "MISSED")
}'
