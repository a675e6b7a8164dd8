#!/bin/sh
# Builds the old-film texture clip data/oldfilm.dat: make_oldfilm draws the
# frames, the ffmpeg program encodes them (MPEG-4 part 2 in an MP4 file; the
# name keeps its .dat extension). Run from anywhere at development time; the
# program itself never runs ffmpeg.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

c++ -O2 -std=c++20 -o "$work/make_oldfilm" "$here/make_oldfilm.cpp"
"$work/make_oldfilm" 320 240 75 |
    ffmpeg -hide_banner -loglevel error -y \
        -f rawvideo -pix_fmt bgr24 -s 320x240 -r 25 -i - \
        -c:v mpeg4 -q:v 6 -g 25 -pix_fmt yuv420p -an -map_metadata -1 -fflags +bitexact \
        -flags +bitexact -movflags +faststart -f mp4 "$root/data/oldfilm.dat"
ls -l "$root/data/oldfilm.dat"
