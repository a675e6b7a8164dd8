#!/bin/sh
# Installs every Debian 12 package that building, running and testing Tessary needs.
# Idempotent: packages already present are left alone. Run as root.
set -eu

PACKAGES="
build-essential
cmake
ninja-build
pkg-config
git
ca-certificates
qt6-base-dev
qt6-base-dev-tools
qt6-multimedia-dev
libqt6opengl6-dev
libgl-dev
libavformat-dev
libavcodec-dev
libavfilter-dev
libavutil-dev
libswscale-dev
libswresample-dev
libmpv-dev
libsodium-dev
libgtest-dev
libgmock-dev
clang-14
libclang-rt-14-dev
ffmpeg
mpv
xvfb
xauth
fonts-dejavu-core
parallel
rsync
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-deps: these packages are missing:$missing" >&2
        echo "install-deps: run this script as root to install them." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $missing
fi
