#!/bin/bash
# Side-by-side timing of tessary-convert and the ffmpeg program on the same
# conversions: same sources, encoders, sizes, rates, bit rates and encoder
# settings. Prints wall time, CPU time (user + system) and peak memory of
# each, and the ratios tessary / ffmpeg. Each side runs RUNS times,
# interleaved, and the best run counts: other work on the machine only ever
# adds time, so the fastest run is the closest to the tool's own cost.
#
#   bench/convert/run.sh [TESSARY_CONVERT [TESSARY_JOIN_BENCH]]
#
# Environment: RUNS (default 5), SECONDS_360 (source length of the 640x360
# cases, default 20), SECONDS_720 (default 10), KEEP=1 keeps the work folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
convert=${1:-$root/build/bin/tessary-convert}
join=${2:-$(dirname "$convert")/../bench/tessary-join-bench}
runs=${RUNS:-5}
seconds360=${SECONDS_360:-20}
seconds720=${SECONDS_720:-10}

for tool in ffmpeg ffprobe /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$convert" ] || { echo "run.sh: no tessary-convert at $convert" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-bench.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi
program="$work/program"
mkdir -p "$program" "$work/src" "$work/out"
cp "$convert" "$program/tessary-convert"

# The x264 settings our converter gives libx264 for the "libx264-default"
# preset (one table in src/platform/media/legacy.cpp); ffmpeg gets the same.
x264_params="cabac=1:deblock=1:chroma-me=1:partitions=i8x8,i4x4,p8x8,b8x8:me=hex:subme=7:merange=16"
x264_params+=":keyint=250:min-keyint=25:scenecut=40:ipratio=1.40845:b-adapt=1:qcomp=0.6:qpmin=10"
x264_params+=":qpmax=51:qpstep=4:bframes=3:ref=3:direct=spatial:trellis=1:mixed-refs=1:weightb=1"
x264_params+=":8x8dct=1:fast-pskip=1:mbtree=1:weightp=2"

# ---- The catalogue of the benchmark ----
profile() {  # name ext width height vbitrate abitrate aenc venc
    cat <<EOF
<Product Id="1" Extension="$2" Kind="" Icon="ICON" Category="1">
	<Name>$1</Name>
	<Group>bench</Group>
	<Description>bench</Description>
	<SizeList>$3*$4</SizeList>
	<FrameRateList>25 fps</FrameRateList>
	<VideoBitrateList>$(($5 / 1000)) kbps</VideoBitrateList>
	<AudioBitrateList>$(($6 / 1000)) kbps</AudioBitrateList>
	<SampleRateList>44100 Hz</SampleRateList>
	<ChannelList>2 Channels Stereo</ChannelList>
	<AudioEnclist>$7</AudioEnclist>
	<VideoEnclist>$8</VideoEnclist>
	<Defaults>
	<Width>$3</Width>
	<x/>
	<Height>$4</Height>
	<VideoBitrate>$5</VideoBitrate>
	<FrameRate>25000</FrameRate>
	<SampleRate>44100</SampleRate>
	<AudioBitrate>$6</AudioBitrate>
	<Channels>2</Channels>
	<Interpolation>0</Interpolation>
	<ResizeStyle>0</ResizeStyle>
	<Zoom>0</Zoom>
	<AudioEncoder>$7</AudioEncoder>
	<VideoEncoder>$8</VideoEncoder>
	</Defaults>
</Product>
EOF
}
{
    echo "<Products>"
    profile "Bench MP4 360p" .mp4 640 360 800000 128000 aac x264
    profile "Bench AVI 360p" .avi 640 360 1200000 128000 mp3 xvid
    profile "Bench MP4 720p" .mp4 1280 720 2500000 128000 aac x264
    echo '<Product End="true"></Product>'
    echo "</Products>"
} >"$program/format.dat"

# ---- Sources ----
make() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
echo "making sources in $work/src ..." >&2
make -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds360" \
     -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds360" \
     -c:v flv1 -b:v 1500k -c:a libmp3lame -b:a 128k -ac 2 "$work/src/src360.flv"
make -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds720" \
     -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds720" \
     -c:v libx264 -preset veryfast -b:v 4000k -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 "$work/src/src720.mp4"
for part in 1 2 3; do
    make -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds360" \
         -f lavfi -i "sine=frequency=$((300 * part)):sample_rate=44100:duration=$seconds360" \
         -c:v libx264 -preset veryfast -b:v 1000k -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 \
         "$work/src/part$part.mp4"
done
printf "file '%s'\n" "$work/src/part1.mp4" "$work/src/part2.mp4" "$work/src/part3.mp4" >"$work/src/parts.txt"

# ---- Measuring ----
# measure LABEL COMMAND...: one run; appends "wall cpu rss_kb" to $work/LABEL.
measure() {
    local label=$1
    shift
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
        echo "run.sh: $label failed:" >&2
        cat "$work/err.txt" >&2
        exit 1
    }
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time.txt" >>"$work/$label"
}

best() {  # FILE COLUMN: the smallest value
    cut -d' ' -f"$2" "$1" | sort -g | head -n 1
}

printf "%-26s %9s %9s %9s %9s %9s %9s %7s %7s %7s %s\n" case "wall(s)" "ffm" "cpu(s)" "ffm" "rss(MB)" "ffm" \
    "wall" "cpu" "rss" "goal"
report() {  # NAME GOAL_TIME GOAL_RSS
    local t=$work/$1.tessary f=$work/$1.ffmpeg
    local tw tc tr fw fc fr
    tw=$(best "$t" 1) tc=$(best "$t" 2) tr=$(best "$t" 3)
    fw=$(best "$f" 1) fc=$(best "$f" 2) fr=$(best "$f" 3)
    awk -v n="$1" -v tw="$tw" -v tc="$tc" -v tr="$tr" -v fw="$fw" -v fc="$fc" -v fr="$fr" -v gt="$2" -v gr="$3" \
        'BEGIN {
            rw = tw / fw; rc = (fc > 0 ? tc / fc : 0); rr = tr / fr
            ok = (rw <= gt && rc <= gt && rr <= gr) ? "met" : "MISSED"
            printf "%-26s %9.2f %9.2f %9.2f %9.2f %9.1f %9.1f %7.3f %7.3f %7.3f %s (<= %s time, <= %s rss)\n",
                n, tw, fw, tc, fc, tr / 1024, fr / 1024, rw, rc, rr, ok, gt, gr
        }'
}

# bench_case NAME "TESSARY ARGS" "FFMPEG ARGS" (word-split on purpose)
bench_case() {
    local name=$1 tessary=$2 ffmpeg=$3
    rm -f "$work/$name.tessary" "$work/$name.ffmpeg"
    for ((i = 0; i < runs; i++)); do
        # shellcheck disable=SC2086
        measure "$name.tessary" "$program/tessary-convert" --output "$work/out" $tessary
        # shellcheck disable=SC2086
        measure "$name.ffmpeg" ffmpeg -nostdin -hide_banner -loglevel error -y $ffmpeg
    done
}

common_audio_aac="-c:a aac -b:a 128k -ar 44100 -ac 2"
common_audio_mp3="-c:a libmp3lame -b:a 128k -ar 44100 -ac 2"

bench_case flv360-mp4-h264 "--profile 0 $work/src/src360.flv" \
    "-i $work/src/src360.flv -sn -c:v libx264 -x264-params $x264_params -b:v 800k -s 640x360 -aspect 1.77777777777778 -r 25 $common_audio_aac $work/out/ffmpeg.mp4"
report flv360-mp4-h264 1.05 1.2

bench_case flv360-avi-xvid "--profile 1 $work/src/src360.flv" \
    "-i $work/src/src360.flv -sn -c:v libxvid -b:v 1200k -s 640x360 -aspect 1.77777777777778 -r 25 $common_audio_mp3 $work/out/ffmpeg.avi"
report flv360-avi-xvid 1.05 1.2

bench_case mp4720-mp4-h264 "--profile 2 $work/src/src720.mp4" \
    "-i $work/src/src720.mp4 -sn -c:v libx264 -x264-params $x264_params -b:v 2500k -s 1280x720 -aspect 1.77777777777778 -r 25 $common_audio_aac $work/out/ffmpeg.mp4"
report mp4720-mp4-h264 1.05 1.2

if [ -x "$join" ]; then
    rm -f "$work/join3-copy.tessary" "$work/join3-copy.ffmpeg"
    for ((i = 0; i < runs; i++)); do
        measure join3-copy.tessary "$join" "$work/out" "$work/src/part1.mp4" "$work/src/part2.mp4" "$work/src/part3.mp4"
        measure join3-copy.ffmpeg ffmpeg -nostdin -hide_banner -loglevel error -y -f concat -safe 0 \
            -i "$work/src/parts.txt" -sn -c copy "$work/out/ffmpeg.mp4"
    done
    report join3-copy 1.2 1.2
else
    echo "run.sh: no tessary-join-bench at $join; the join case is left out" >&2
fi
