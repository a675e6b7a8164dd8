#!/bin/bash
# Cost of the frame effects inside a real conversion: the same 640x360 FLV
# converted to MP4 (libx264 + AAC) by tessary-convert without effects, with
# the middle values of every effect, and with old film on top. Prints the
# median wall and CPU time (user + system) of RUNS interleaved runs and the
# ratios to the run without effects (goal: at most 1.3).
#
#   bench/effects/convert_effects.sh [TESSARY_CONVERT]
#
# Environment: RUNS (default 3), SECONDS (source length, default 20),
# KEEP=1 keeps the work folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
convert=${1:-$root/build/bin/tessary-convert}
runs=${RUNS:-3}
seconds=${SECONDS:-20}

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

# measure LABEL ARGS...: one conversion; appends "wall cpu" to $work/LABEL.
measure() {
    local label=$1
    shift
    rm -rf "$work/out" && mkdir -p "$work/out"
    # shellcheck disable=SC2068
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$program/tessary-convert" --profile 0 --output "$work/out" \
        $@ "$work/source.flv" >/dev/null 2>"$work/err.txt" || {
        echo "convert_effects.sh: $label failed:" >&2
        cat "$work/err.txt" >&2
        exit 1
    }
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time.txt" >>"$work/$label"
}

median() {  # FILE COLUMN
    cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

for ((i = 0; i < runs; i++)); do
    measure plain
    measure effects $middle
    measure oldfilm $middle --effect oldfilm=10
done

pw=$(median "$work/plain" 1) pc=$(median "$work/plain" 2)
printf "%-34s %8s %8s %7s %7s %s\n" case "wall(s)" "cpu(s)" "wall x" "cpu x" goal
printf "%-34s %8.2f %8.2f %7s %7s\n" "640x360 FLV -> MP4, no effects" "$pw" "$pc" "1.000" "1.000"
for label in effects oldfilm; do
    name="with the middle values"
    [ "$label" = oldfilm ] && name="middle values + old film 10"
    w=$(median "$work/$label" 1) c=$(median "$work/$label" 2)
    awk -v n="$name" -v w="$w" -v c="$c" -v pw="$pw" -v pc="$pc" 'BEGIN {
        rw = w / pw; rc = c / pc
        printf "%-34s %8.2f %8.2f %7.3f %7.3f %s (<= 1.3)\n", n, w, c, rw, rc, (rw <= 1.3 && rc <= 1.3) ? "met" : "MISSED"
    }'
done
echo "(median of $runs runs; other work on the machine disturbs the figures)"
