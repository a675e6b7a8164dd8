#!/bin/bash
# Side-by-side timing of tessary-convert and the ffmpeg program on the same
# conversions: same sources, encoders, sizes, rates, bit rates, encoder
# settings and threads. Prints wall time, CPU time (user + system) and peak
# memory of each (its best run), and the ratios tessary / ffmpeg: the median
# over RUNS interleaved rounds of the ratio within each round.
#
#   bench/convert/run.sh [TESSARY_CONVERT [TESSARY_MERGE_JOIN_BENCH]]
#
# Environment: RUNS (default 5), SECONDS_360 (source length of the 640x360
# cases, default 20), SECONDS_720 (default 10), SECONDS_MP3 (default 120),
# CASES (names of the cases to run, separated by blanks; default all),
# BASELINE (another tessary-convert, e.g. an older build: it runs
# interleaved with the other two and gets its own rows, for before/after
# tables), KEEP=1 keeps the work folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
convert=${1:-$root/build/bin/tessary-convert}
join=${2:-$(dirname "$convert")/../bench/tessary-merge-join-bench}
runs=${RUNS:-5}
seconds360=${SECONDS_360:-20}
seconds720=${SECONDS_720:-10}
secondsmp3=${SECONDS_MP3:-120}
cases=${CASES:-}
baseline=${BASELINE:-}

for tool in ffmpeg ffprobe /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$convert" ] || { echo "run.sh: no tessary-convert at $convert" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-bench.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi
program="$work/program"
mkdir -p "$program/data" "$work/src" "$work/out"
cp "$convert" "$program/tessary-convert"
cp "$root/data/oldfilm.dat" "$program/data/oldfilm.dat"
if [ -n "$baseline" ]; then
    [ -x "$baseline" ] || { echo "run.sh: no baseline tessary-convert at $baseline" >&2; exit 2; }
    mkdir -p "$work/baseline/data"
    cp "$baseline" "$work/baseline/tessary-convert"
    cp "$root/data/oldfilm.dat" "$work/baseline/data/oldfilm.dat"
fi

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
    profile "Bench MP4 480p" .mp4 640 480 800000 128000 aac x264
    cat <<EOF
<Product Id="1" Extension=".m4a" Kind="" Icon="ICON" Category="2">
	<Name>Bench M4A</Name>
	<Group>bench</Group>
	<Description>bench</Description>
	<SizeList/>
	<FrameRateList/>
	<VideoBitrateList/>
	<AudioBitrateList>128 kbps</AudioBitrateList>
	<SampleRateList>44100 Hz</SampleRateList>
	<ChannelList>2 Channels Stereo</ChannelList>
	<AudioEnclist>aac</AudioEnclist>
	<VideoEnclist/>
	<Defaults>
	<Width>0</Width>
	<x/>
	<Height>0</Height>
	<VideoBitrate>0</VideoBitrate>
	<FrameRate>0</FrameRate>
	<SampleRate>44100</SampleRate>
	<AudioBitrate>128000</AudioBitrate>
	<Channels>2</Channels>
	<Interpolation>0</Interpolation>
	<ResizeStyle>0</ResizeStyle>
	<Zoom>0</Zoom>
	<AudioEncoder>aac</AudioEncoder>
	<VideoEncoder/>
	</Defaults>
</Product>
EOF
    echo '<Product End="true"></Product>'
    echo "</Products>"
} >"$program/format.dat"
[ -z "$baseline" ] || cp "$program/format.dat" "$work/baseline/format.dat"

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
make -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$secondsmp3" -ac 2 -c:a libmp3lame -b:a 192k \
     "$work/src/song.mp3"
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

wanted() {  # NAME: whether CASES names it (or is empty)
    [ -z "$cases" ] && return 0
    case " $cases " in *" $1 "*) return 0 ;; esac
    return 1
}

printf "%-30s %8s %8s %8s %8s %8s %8s %6s %6s %6s %s\n" case "wall(s)" "ffm" "cpu(s)" "ffm" "rss(MB)" "ffm" \
    "wall" "cpu" "rss" "goal (ratios to ffmpeg)"
# The ratios are medians of the ratios of each round's pair of runs (the
# tools run one after the other in every round): the speed of this kind of
# machine drifts by a fifth over minutes, and a pair shares its moment. The
# times shown are each tool's best run.
row() {  # NAME TOOL_FILE FFMPEG_FILE GOAL_WALL GOAL_CPU GOAL_RSS
    local tw tc tr fw fc fr rw rc rr
    tw=$(best "$2" 1) tc=$(best "$2" 2) tr=$(best "$2" 3)
    fw=$(best "$3" 1) fc=$(best "$3" 2) fr=$(best "$3" 3)
    rw=$(paired "$2" "$3" 1) rc=$(paired "$2" "$3" 2) rr=$(paired "$2" "$3" 3)
    awk -v n="$1" -v tw="$tw" -v tc="$tc" -v tr="$tr" -v fw="$fw" -v fc="$fc" -v fr="$fr" \
        -v rw="$rw" -v rc="$rc" -v rr="$rr" -v gw="$4" -v gc="$5" -v gr="$6" \
        'BEGIN {
            ok = (rw <= gw && rc <= gc && rr <= gr) ? "met" : "MISSED"
            printf "%-30s %8.2f %8.2f %8.2f %8.2f %8.1f %8.1f %6.3f %6.3f %6.3f %s (wall <= %s, cpu <= %s, rss <= %s)\n",
                n, tw, fw, tc, fc, tr / 1024, fr / 1024, rw, rc, rr, ok, gw, gc, gr
        }'
}
paired() {  # TOOL_FILE FFMPEG_FILE COLUMN: the median of the rounds' ratios
    paste -d' ' <(cut -d' ' -f"$3" "$1") <(cut -d' ' -f"$3" "$2") |
        awk '$2 > 0 { print $1 / $2 }' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
report() {  # NAME GOAL_WALL GOAL_CPU GOAL_RSS
    row "$1" "$work/$1.tessary" "$work/$1.ffmpeg" "$2" "$3" "$4"
    if [ -n "$baseline" ]; then
        row "  (baseline) $1" "$work/$1.baseline" "$work/$1.ffmpeg" "$2" "$3" "$4"
    fi
}

# bench_case NAME "TESSARY ARGS" "FFMPEG ARGS" (word-split on purpose). The
# tools take turns in every round, so that a busy moment of the machine
# falls on all of them alike.
bench_case() {
    local name=$1 tessary=$2 ffmpeg=$3
    rm -f "$work/$name.tessary" "$work/$name.ffmpeg" "$work/$name.baseline"
    for ((i = 0; i < runs; i++)); do
        # shellcheck disable=SC2086
        measure "$name.tessary" "$program/tessary-convert" --output "$work/out" $tessary
        # shellcheck disable=SC2086
        measure "$name.ffmpeg" ffmpeg -nostdin -hide_banner -loglevel error -y $ffmpeg
        if [ -n "$baseline" ]; then
            # shellcheck disable=SC2086
            measure "$name.baseline" "$work/baseline/tessary-convert" --output "$work/out" $tessary
        fi
    done
}

common_audio_aac="-c:a aac -b:a 128k -ar 44100 -ac 2"
common_audio_mp3="-c:a libmp3lame -b:a 128k -ar 44100 -ac 2"
x264="-c:v libx264 -x264-params $x264_params"

# The headline: a 640x360 Flash video into a 640x480 MP4, letterboxed.
if wanted flv360-mp4-480-letterbox; then
    bench_case flv360-mp4-480-letterbox "--profile 3 $work/src/src360.flv" \
        "-i $work/src/src360.flv -sn $x264 -b:v 800k -vf pad=640:480:0:60:black -aspect 1.33333333333333 -r 25 $common_audio_aac $work/out/ffmpeg.mp4"
    report flv360-mp4-480-letterbox 0.90 1.0 1.2
fi

if wanted mp4720-mp4-h264; then
    bench_case mp4720-mp4-h264 "--profile 2 $work/src/src720.mp4" \
        "-i $work/src/src720.mp4 -sn $x264 -b:v 2500k -s 1280x720 -aspect 1.77777777777778 -r 25 $common_audio_aac $work/out/ffmpeg.mp4"
    report mp4720-mp4-h264 0.90 1.0 1.2
fi

if wanted mp4720-avi-xvid-360; then
    bench_case mp4720-avi-xvid-360 "--profile 1 $work/src/src720.mp4" \
        "-i $work/src/src720.mp4 -sn -c:v libxvid -b:v 1200k -s 640x360 -aspect 1.77777777777778 -r 25 $common_audio_mp3 $work/out/ffmpeg.avi"
    report mp4720-avi-xvid-360 0.90 1.0 1.2
fi

# The middle values of the frame effects benchmark against the ffmpeg
# program's nearest filter chain (bench/effects/convert_effects.sh).
effects="--effect brightness=20 --effect contrast=30 --effect saturation=40 --effect mosaic=4 --effect blur=2"
effects+=" --effect sharpen=2 --effect emboss=2 --effect noise=32 --effect red=10 --effect green=-10 --effect blue=5"
emboss="convolution=0m='-2 -1 0 -1 1 1 0 1 2':1m='-2 -1 0 -1 1 1 0 1 2':2m='-2 -1 0 -1 1 1 0 1 2'"
chain="eq=brightness=0.078:contrast=1.3:saturation=1.16,scale=iw/4:ih/4:flags=neighbor,scale=640:360:flags=neighbor"
chain+=",boxblur=2:2,unsharp=5:5:1.0:5:5:1.0,$emboss,noise=alls=32:allf=t+u"
chain+=",colorlevels=romin=0.0392:gomax=0.9608:bomin=0.0196"
if wanted flv360-mp4-effects; then
    rm -f "$work/flv360-mp4-effects.tessary" "$work/flv360-mp4-effects.ffmpeg" "$work/flv360-mp4-effects.baseline"
    for ((i = 0; i < runs; i++)); do
        # shellcheck disable=SC2086
        measure flv360-mp4-effects.tessary "$program/tessary-convert" --output "$work/out" --profile 0 $effects \
            "$work/src/src360.flv"
        # The filter chain holds blanks: no word splitting here.
        measure flv360-mp4-effects.ffmpeg ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/src/src360.flv" \
            -sn -vf "$chain" -c:v libx264 -x264-params "$x264_params" -b:v 800k -s 640x360 -aspect 1.77777777777778 \
            -r 25 -c:a aac -b:a 128k -ar 44100 -ac 2 "$work/out/ffmpeg.mp4"
        if [ -n "$baseline" ]; then
            # shellcheck disable=SC2086
            measure flv360-mp4-effects.baseline "$work/baseline/tessary-convert" --output "$work/out" --profile 0 \
                $effects "$work/src/src360.flv"
        fi
    done
    report flv360-mp4-effects 0.90 1.0 1.2
fi

# Sound only: the video goals do not apply to CPU and memory here.
if wanted mp3-m4a-aac; then
    bench_case mp3-m4a-aac "--profile 4 $work/src/song.mp3" \
        "-i $work/src/song.mp3 -vn -sn $common_audio_aac $work/out/ffmpeg.m4a"
    report mp3-m4a-aac 1.0 99 99
fi

# Earlier cases, kept for comparison with older tables.
if wanted flv360-mp4-h264; then
    bench_case flv360-mp4-h264 "--profile 0 $work/src/src360.flv" \
        "-i $work/src/src360.flv -sn $x264 -b:v 800k -s 640x360 -aspect 1.77777777777778 -r 25 $common_audio_aac $work/out/ffmpeg.mp4"
    report flv360-mp4-h264 1.05 1.05 1.2
fi

if wanted flv360-avi-xvid; then
    bench_case flv360-avi-xvid "--profile 1 $work/src/src360.flv" \
        "-i $work/src/src360.flv -sn -c:v libxvid -b:v 1200k -s 640x360 -aspect 1.77777777777778 -r 25 $common_audio_mp3 $work/out/ffmpeg.avi"
    report flv360-avi-xvid 1.05 1.05 1.2
fi

if ! wanted join3-copy; then
    :
elif [ -x "$join" ]; then
    rm -f "$work/join3-copy.tessary" "$work/join3-copy.ffmpeg"
    for ((i = 0; i < runs; i++)); do
        measure join3-copy.tessary "$join" "$work/out" "$work/src/part1.mp4" "$work/src/part2.mp4" "$work/src/part3.mp4"
        measure join3-copy.ffmpeg ffmpeg -nostdin -hide_banner -loglevel error -y -f concat -safe 0 \
            -i "$work/src/parts.txt" -sn -c copy "$work/out/ffmpeg.mp4"
    done
    row join3-copy "$work/join3-copy.tessary" "$work/join3-copy.ffmpeg" 1.2 1.2 1.2
else
    echo "run.sh: no tessary-merge-join-bench at $join; the join case is left out" >&2
fi
echo
echo "Times: best of $runs runs; ratios: median of $runs interleaved rounds. Other work on the machine disturbs the figures."
