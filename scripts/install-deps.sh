#!/bin/sh
# Installs every Debian package that building, running, testing and
# packaging Tessary needs, in the versions of the Debian release it runs on:
# Debian 12 (bookworm) or Debian 13 (trixie). Idempotent: packages already
# present are left alone. Run as root.
#
# The release comes from /etc/os-release; TESSARY_DEBIAN_RELEASE=bookworm or
# =trixie overrides it (for a derivative that follows one of them).
set -eu
cd "$(dirname "$0")/.."

. scripts/debian-release.sh
release=$(debian_release) || exit 1
clang=$(release_clang "$release")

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
clang-$clang
libclang-rt-$clang-dev
ffmpeg
mpv
xvfb
xauth
fonts-dejavu-core
dpkg-dev
file
appstream
lintian
help2man
desktop-file-utils
man-db
parallel
rsync
time
"
# Debian 12 ships Qt's OpenGL widgets apart; Debian 13 has them in qt6-base-dev.
if [ "$release" = bookworm ]; then
    PACKAGES="$PACKAGES libqt6opengl6-dev"
fi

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
