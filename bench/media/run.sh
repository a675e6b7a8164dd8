#!/bin/bash
# Probing side by side with the ffprobe program: the same files, opened and
# their facts read. Prints the time per file of each and the ratio (goal:
# tessary <= 0.5 x ffprobe).
#
#   bench/media/run.sh [TESSARY_PROBE_BENCH]
#
# Environment: COPIES (files per kind, default 10), KEEP=1 keeps the work folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bench=${1:-$root/build/bench/tessary-probe-bench}
copies=${COPIES:-10}
[ -x "$bench" ] || { echo "run.sh: no tessary-probe-bench at $bench" >&2; exit 2; }
command -v ffprobe >/dev/null || { echo "run.sh: ffprobe is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-probe-bench.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

make() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
echo "making sources in $work ..." >&2
v="-f lavfi -i testsrc2=size=640x360:rate=25:duration=10"
a="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=10"
make $v $a -c:v flv1 -b:v 1000k -c:a libmp3lame "$work/a.flv"
make $v $a -c:v libx264 -preset ultrafast -c:a aac "$work/b.mp4"
make $v $a -c:v mpeg4 -c:a libmp3lame "$work/c.avi"
make $v $a -c:v wmv2 -c:a wmav2 "$work/d.wmv"
make $a -c:a libmp3lame "$work/e.mp3"
make $v $a -c:v mpeg2video -c:a mp2 -f mpegts "$work/f.ts"
# Two whose stated length is not the length of their picture and sound, so
# the probe reads on: a subtitle line long after the end, and a VBR MP3
# without a header that counts its frames.
printf '1\n00:05:00,000 --> 00:05:02,000\nlate\n' >"$work/late.srt"
make $v $a -i "$work/late.srt" -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac -c:s srt "$work/g.mkv"
make $a -c:a libmp3lame -q:a 4 -write_xing 0 "$work/h.mp3"
kinds=(a.flv b.mp4 c.avi d.wmv e.mp3 f.ts g.mkv h.mp3)
files=()
# Each kind on its own as well: what adding a folder of it costs.
for kind in "${kinds[@]}"; do
    one=()
    for ((i = 0; i < copies; i++)); do
        cp "$work/$kind" "$work/$i-$kind"
        one+=("$work/$i-$kind")
    done
    files+=("${one[@]}")
    printf '%s: %s\n' "$kind" "$("$bench" "${one[@]}")"
done

ours=$("$bench" "${files[@]}" | sed -n 's/.*, \([0-9.]*\) ms per file/\1/p')
start=$(date +%s.%N)
for f in "${files[@]}"; do ffprobe -v error -show_format -show_streams "$f" >/dev/null; done
end=$(date +%s.%N)
theirs=$(awk -v s="$start" -v e="$end" -v n="${#files[@]}" 'BEGIN { printf "%.3f", (e - s) * 1000 / n }')
awk -v o="$ours" -v t="$theirs" -v n="${#files[@]}" 'BEGIN {
    r = o / t
    printf "%d files: tessary %.3f ms per file, ffprobe %.3f ms per file, ratio %.3f %s (goal <= 0.5)\n",
        n, o, t, r, (r <= 0.5 ? "met" : "MISSED")
}'
