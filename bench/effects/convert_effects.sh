#!/bin/bash
# Cost of the frame effects inside a real conversion: the same 640x360 FLV
# converted to MP4 (libx264 + AAC) by tessary-convert without effects, with a
# trivial effect (the converter's frame round trip alone), with the colour
# effects, with the middle values of every effect and with old film on top;
# and by the ffmpeg program without and with its nearest filter chain. Prints
# the median wall and CPU time (user + system) of RUNS interleaved runs and
# the ratios to the run of the same tool without effects (goal: at most 1.3).
#
#   bench/effects/convert_effects.sh [TESSARY_CONVERT]
#
# Environment: RUNS (default 3), CLIP_SECONDS (source length, default 20),
# KEEP=1 keeps the work folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
convert=${1:-$root/build/bin/tessary-convert}
runs=${RUNS:-3}
seconds=${CLIP_SECONDS:-20}  # not SECONDS: bash keeps its own clock there

for tool in ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "convert_effects.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$convert" ] || { echo "convert_effects.sh: no tessary-convert at $convert" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-effects-convert.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi
program="$work/program"
mkdir -p "$program/data" "$work/out"
cp "$convert" "$program/tessary-convert"
cp "$root/data/oldfilm.dat" "$program/data/oldfilm.dat"

cat >"$program/format.dat" <<'CATALOGUE'
<Products>
<Product Id="1" Extension=".mp4" Kind="" Icon="ICON" Category="1">
	<Name>Bench MP4 360p</Name>
	<Group>bench</Group>
	<Description>bench</Description>
	<SizeList>640*360</SizeList>
	<FrameRateList>25 fps</FrameRateList>
	<VideoBitrateList>800 kbps</VideoBitrateList>
	<AudioBitrateList>128 kbps</AudioBitrateList>
	<SampleRateList>44100 Hz</SampleRateList>
	<ChannelList>2 Channels Stereo</ChannelList>
	<AudioEnclist>aac</AudioEnclist>
	<VideoEnclist>x264</VideoEnclist>
	<Defaults>
	<Width>640</Width>
	<x/>
	<Height>360</Height>
	<VideoBitrate>800000</VideoBitrate>
	<FrameRate>25000</FrameRate>
	<SampleRate>44100</SampleRate>
	<AudioBitrate>128000</AudioBitrate>
	<Channels>2</Channels>
	<Interpolation>0</Interpolation>
	<ResizeStyle>0</ResizeStyle>
	<Zoom>0</Zoom>
	<AudioEncoder>aac</AudioEncoder>
	<VideoEncoder>x264</VideoEncoder>
	</Defaults>
</Product>
<Product End="true"></Product>
</Products>
CATALOGUE

echo "making a ${seconds} s 640x360 FLV source ..." >&2
ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
    -c:v flv1 -b:v 1500k -c:a libmp3lame -b:a 128k -ac 2 "$work/source.flv"

middle="--effect brightness=20 --effect contrast=30 --effect saturation=40 --effect mosaic=4 --effect blur=2"
middle+=" --effect sharpen=2 --effect emboss=2 --effect noise=32 --effect red=10 --effect green=-10 --effect blue=5"
colours="--effect brightness=20 --effect contrast=30 --effect saturation=40 --effect red=10 --effect green=-10"
colours+=" --effect blue=5"
# The ffmpeg program's nearest chain for the middle values, same encoder
# settings as the profile.
emboss="convolution=0m='-2 -1 0 -1 1 1 0 1 2':1m='-2 -1 0 -1 1 1 0 1 2':2m='-2 -1 0 -1 1 1 0 1 2'"
chain="eq=brightness=0.078:contrast=1.3:saturation=1.16,scale=iw/4:ih/4:flags=neighbor,scale=640:360:flags=neighbor"
chain+=",boxblur=2:2,unsharp=5:5:1.0:5:5:1.0,$emboss,noise=alls=32:allf=t+u"
chain+=",colorlevels=romin=0.0392:gomax=0.9608:bomin=0.0196"

# record LABEL COMMAND...: one run; appends "wall cpu" to $work/LABEL.
record() {
    local label=$1
    shift
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
        echo "convert_effects.sh: $label failed:" >&2
        cat "$work/err.txt" >&2
        exit 1
    }
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time.txt" >>"$work/$label"
}
# measure LABEL [EFFECT OPTIONS]: one tessary-convert run.
measure() {
    local label=$1
    shift
    # shellcheck disable=SC2068
    record "$label" "$program/tessary-convert" --profile 0 --output "$work/out" $@ "$work/source.flv"
}
# ffmpeg_measure LABEL FILTER: the same conversion by the ffmpeg program.
ffmpeg_measure() {
    record "$1" ffmpeg -nostdin -hide_banner -loglevel error -y -threads 0 -i "$work/source.flv" -vf "$2" \
        -c:v libx264 -b:v 800k -s 640x360 -r 25 -c:a aac -b:a 128k -ar 44100 -ac 2 "$work/out/ffmpeg.mp4"
}

median() {  # FILE COLUMN
    cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

for ((i = 0; i < runs; i++)); do
    measure plain
    measure hook --effect red=1
    measure colours $colours
    measure effects $middle
    measure oldfilm $middle --effect oldfilm=10
    ffmpeg_measure ffmpeg_plain null
    ffmpeg_measure ffmpeg_chain "$chain"
done

pw=$(median "$work/plain" 1) pc=$(median "$work/plain" 2)
printf "%-40s %8s %8s %7s %7s %s\n" "tessary-convert, 640x360 FLV -> MP4" "wall(s)" "cpu(s)" "wall x" "cpu x" goal
row() {  # NAME LABEL BASE_WALL BASE_CPU [GOAL]
    local w c
    w=$(median "$work/$2" 1) c=$(median "$work/$2" 2)
    awk -v n="$1" -v w="$w" -v c="$c" -v bw="$3" -v bc="$4" -v g="${5:-}" 'BEGIN {
        rw = w / bw; rc = c / bc; verdict = ""
        if (g != "") verdict = sprintf("%s (<= %s)", (rw <= g && rc <= g) ? "met" : "MISSED", g)
        printf "%-40s %8.2f %8.2f %7.3f %7.3f %s\n", n, w, c, rw, rc, verdict
    }'
}
row "no effects" plain "$pw" "$pc"
row "hook only (red=1: the frame round trip)" hook "$pw" "$pc"
row "colour effects (middle values)" colours "$pw" "$pc" 1.3
row "every effect, middle values" effects "$pw" "$pc" 1.3
row "middle values + old film 10" oldfilm "$pw" "$pc" 1.3
fw=$(median "$work/ffmpeg_plain" 1) fc=$(median "$work/ffmpeg_plain" 2)
echo
printf "%-40s %8s %8s %7s %7s\n" "ffmpeg program, same conversion" "wall(s)" "cpu(s)" "wall x" "cpu x"
row "no filter" ffmpeg_plain "$fw" "$fc"
row "nearest chain of the middle values" ffmpeg_chain "$fw" "$fc"
echo
echo "x = time / time of the same tool without effects. Noise and sharpening add"
echo "detail that the encoder then has to code: compare the ffmpeg program's own"
echo "ratio for its nearest chain. (median of $runs runs; other work on the"
echo "machine disturbs the figures)"
