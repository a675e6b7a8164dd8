#!/bin/bash
# Side-by-side timing of tessary-convert and the ffmpeg program on the same
# conversions: same sources, encoders, sizes, rates, bit rates, encoder
# settings and threads. Prints wall time, CPU time (user + system) and peak
# memory of each (its best run), and the ratios tessary / ffmpeg: the median
# over RUNS interleaved rounds of the ratio within each round.
#
#   bench/convert/run.sh [TESSARY_CONVERT [TESSARY_MERGE_JOIN_BENCH]]
#   bench/convert/run.sh batch [TESSARY_CONVERT [TESSARY_OUTPUT_CHECK_BENCH]]
#
# The batch mode times whole batches instead: 12 MP3 files to AAC in M4A,
# and a mixed batch (the 640x360 FLV case, MP3 to AAC, 320x240 FLV to Xvid),
# each as tessary-convert --jobs auto against the ffmpeg program run file
# after file (a tessary-convert without --jobs runs them one at a time, and
# says so); and the read-back check of outputs on the headline conversion:
# the conversion plus the check against the conversion alone (the check run
# by tessary-output-check-bench, or, when READBACK_OFF names the option of
# tessary-convert that leaves the check out, tessary-convert against itself
# with that option). Cases: batch-mp3-m4a, batch-mixed, readback-headline.
#
# Environment: RUNS (default 5), SECONDS_360 (source length of the 640x360
# cases, default 20), SECONDS_720 (default 10), SECONDS_MP3 (default 120),
# SECONDS_BATCH_MP3 (each MP3 of the batch cases, default 180),
# CASES (names of the cases to run, separated by blanks; default all),
# BASELINE (another tessary-convert, e.g. an older build: it runs
# interleaved with the other two and gets its own rows, for before/after
# tables), KEEP=1 keeps the work folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=convert
if [ "${1:-}" = batch ]; then
    mode="batch"
    shift
fi
convert=${1:-$root/build/bin/tessary-convert}
join=${2:-$(dirname "$convert")/../bench/tessary-merge-join-bench}
check=${2:-$(dirname "$convert")/../bench/tessary-output-check-bench}
secondsbatch=${SECONDS_BATCH_MP3:-180}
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
    # The catalogue sorts video profiles first: this one only in the batch
    # mode, so that the indices above stay.
    [ "$mode" = convert ] || profile "Bench AVI 240p" .avi 320 240 600000 128000 mp3 xvid
    echo '<Product End="true"></Product>'
    echo "</Products>"
} >"$program/format.dat"
[ -z "$baseline" ] || cp "$program/format.dat" "$work/baseline/format.dat"

# ---- Sources ----
make() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
echo "making sources in $work/src ..." >&2
if [ "$mode" = convert ]; then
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
else
make -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds360" \
     -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds360" \
     -c:v flv1 -b:v 1500k -c:a libmp3lame -b:a 128k -ac 2 "$work/src/src360.flv"
make -f lavfi -i "testsrc2=size=320x240:rate=25:duration=$seconds360" \
     -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=$seconds360" \
     -c:v flv1 -b:v 600k -c:a libmp3lame -b:a 96k -ac 2 "$work/src/src240.flv"
make -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$secondsbatch" -ac 2 -c:a libmp3lame -b:a 192k \
     "$work/src/batch.mp3"
make -f lavfi -i "sine=frequency=550:sample_rate=44100:duration=$secondsmp3" -ac 2 -c:a libmp3lame -b:a 192k \
     "$work/src/song.mp3"
fi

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

if [ "$mode" = batch ]; then
    # ---- Batches ----
    jobs=()
    if "$program/tessary-convert" --help 2>/dev/null | grep -q -- '--jobs'; then
        jobs=(--jobs auto)
    else
        echo "run.sh: this tessary-convert has no --jobs: its batches run one task at a time" >&2
    fi
    [ -z "$baseline" ] || echo "run.sh: BASELINE is not used by the batch cases" >&2
    mkdir -p "$work/batch"
    batch_mp3=() mixed_360=() mixed_mp3=() mixed_240=()
    for k in $(seq -w 1 12); do
        cp "$work/src/batch.mp3" "$work/batch/song$k.mp3"
        batch_mp3+=("$work/batch/song$k.mp3")
    done
    for k in 1 2 3; do
        cp "$work/src/src360.flv" "$work/batch/site$k.flv"
        cp "$work/src/src240.flv" "$work/batch/small$k.flv"
        mixed_360+=("$work/batch/site$k.flv")
        mixed_240+=("$work/batch/small$k.flv")
    done
    for k in 1 2 3 4 5 6; do
        cp "$work/src/song.mp3" "$work/batch/track$k.mp3"
        mixed_mp3+=("$work/batch/track$k.mp3")
    done

    # The ffmpeg program, file after file, as a shell loop runs it: one
    # command per line of a script, each writing its own output.
    ffmpeg_script() {  # SCRIPT: writes the ffmpeg lines of the chosen batch
        local script=$1
        shift
        : >"$script"
        for line in "$@"; do echo "$line" >>"$script"; done
    }
    ffm="ffmpeg -nostdin -hide_banner -loglevel error -y"
    mp3_lines=()
    for f in "${batch_mp3[@]}"; do
        mp3_lines+=("$ffm -i '$f' -vn -sn $common_audio_aac '$work/out/$(basename "$f" .mp3).m4a'")
    done
    ffmpeg_script "$work/batch-mp3-m4a.sh" "${mp3_lines[@]}"
    mixed_lines=()
    for f in "${mixed_360[@]}"; do
        mixed_lines+=("$ffm -i '$f' -sn $x264 -b:v 800k -vf pad=640:480:0:60:black -aspect 1.33333333333333 -r 25 $common_audio_aac '$work/out/$(basename "$f" .flv).mp4'")
    done
    for f in "${mixed_mp3[@]}"; do
        mixed_lines+=("$ffm -i '$f' -vn -sn $common_audio_aac '$work/out/$(basename "$f" .mp3).m4a'")
    done
    for f in "${mixed_240[@]}"; do
        mixed_lines+=("$ffm -i '$f' -sn -c:v libxvid -b:v 600k -s 320x240 -aspect 1.33333333333333 -r 25 $common_audio_mp3 '$work/out/$(basename "$f" .flv).avi'")
    done
    ffmpeg_script "$work/batch-mixed.sh" "${mixed_lines[@]}"
    # tessary-convert takes one profile per run: the mixed batch is one run
    # per profile, one after the other, each with its files at once.
    {
        echo "set -e"
        echo "'$program/tessary-convert' --output '$work/out' ${jobs[*]} --profile 'Bench MP4 480p' $(printf "'%s' " "${mixed_360[@]}")"
        echo "'$program/tessary-convert' --output '$work/out' ${jobs[*]} --profile 'Bench M4A' $(printf "'%s' " "${mixed_mp3[@]}")"
        echo "'$program/tessary-convert' --output '$work/out' ${jobs[*]} --profile 'Bench AVI 240p' $(printf "'%s' " "${mixed_240[@]}")"
    } >"$work/batch-mixed-tessary.sh"

    if wanted batch-mp3-m4a; then
        rm -f "$work/batch-mp3-m4a.tessary" "$work/batch-mp3-m4a.ffmpeg"
        for ((i = 0; i < runs; i++)); do
            measure batch-mp3-m4a.tessary "$program/tessary-convert" --output "$work/out" "${jobs[@]}" --profile "Bench M4A" \
                "${batch_mp3[@]}"
            measure batch-mp3-m4a.ffmpeg bash "$work/batch-mp3-m4a.sh"
        done
        row batch-mp3-m4a "$work/batch-mp3-m4a.tessary" "$work/batch-mp3-m4a.ffmpeg" 0.6 1.05 99
    fi
    if wanted batch-mixed; then
        rm -f "$work/batch-mixed.tessary" "$work/batch-mixed.ffmpeg"
        for ((i = 0; i < runs; i++)); do
            measure batch-mixed.tessary bash "$work/batch-mixed-tessary.sh"
            measure batch-mixed.ffmpeg bash "$work/batch-mixed.sh"
        done
        row batch-mixed "$work/batch-mixed.tessary" "$work/batch-mixed.ffmpeg" 0.85 99 99
    fi
    # The headline conversion with its read-back check against without it.
    if wanted readback-headline; then
        rm -f "$work/readback.with" "$work/readback.without"
        for ((i = 0; i < runs; i++)); do
            if [ -n "${READBACK_OFF:-}" ]; then
                measure readback.with "$program/tessary-convert" --output "$work/out" --profile "Bench MP4 480p" \
                    "$work/src/src360.flv"
                measure readback.without "$program/tessary-convert" --output "$work/out" "$READBACK_OFF" \
                    --profile "Bench MP4 480p" \
                    "$work/src/src360.flv"
            else
                [ -x "$check" ] || { echo "run.sh: no tessary-output-check-bench at $check" >&2; exit 2; }
                measure readback.without "$program/tessary-convert" --output "$work/out" --profile "Bench MP4 480p" \
                    "$work/src/src360.flv"
                # The check's own time (not the start of its program), added
                # to this round's conversion.
                outputs=("$work"/out/*.mp4)
                "$check" "${outputs[0]}" "$seconds360" video audio >"$work/check.txt" || {
                    echo "run.sh: the read-back check failed:" >&2
                    cat "$work/check.txt" >&2
                    exit 1
                }
                paste -d' ' <(tail -n 1 "$work/readback.without") <(grep '^time ' "$work/check.txt") |
                    awk '{ printf "%.3f %.3f %d\n", $1 + $5, $2 + $6, $3 }' >>"$work/readback.with"
            fi
        done
        row readback-headline "$work/readback.with" "$work/readback.without" 1.03 1.03 99
    fi
    echo
    echo "Times: best of $runs runs; ratios: median of $runs interleaved rounds. Other work on the machine disturbs the figures."
    [ ${#jobs[@]} -gt 0 ] || echo "(tessary-convert without --jobs: one task at a time)"
    exit 0
fi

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
