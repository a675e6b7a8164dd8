#!/bin/sh
# Runs the test command (scripts/test.sh) on another Debian release, in a
# throw-away root: a minimal Debian made with debootstrap from the package
# mirror that apt uses here, with a clean clone of this checkout's HEAD in
# it. Then it builds the plain program there as the run command does
# (build/), makes its Debian package and checks it with that release's
# lintian (scripts/check-package.sh: no error, no warning). Everything is
# removed again at the end.
#
#     sh scripts/check-release.sh trixie      Debian 13
#     sh scripts/check-release.sh bookworm    Debian 12
#
# Needs root and debootstrap, about 6 GB in $TMPDIR (default /var/tmp) and a
# while: the test command installs the packages and builds everything there.
# CHECK_RELEASE_KEEP=1 keeps the root for a look afterwards (and says how to
# remove it).
set -eu

release=${1:-}
case "$release" in
    bookworm | trixie) ;;
    *)
        echo "usage: sh scripts/check-release.sh trixie|bookworm" >&2
        exit 2
        ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "check-release: run this as root (debootstrap, chroot and the mounts need it)." >&2
    exit 1
fi
if ! command -v debootstrap >/dev/null 2>&1; then
    echo "check-release: debootstrap is missing: apt-get install debootstrap" >&2
    exit 1
fi
cd "$(dirname "$0")/.."
source_tree=$(pwd)

# The mirror apt already uses: the first Debian archive (not the security
# archive) in the deb822 sources, else in sources.list.
mirror=""
if [ -r /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(awk '$1 == "URIs:" { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
        /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -r /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\// && $i !~ /security/) { print $i; exit } }' \
        /etc/apt/sources.list)
fi
if [ -z "$mirror" ]; then
    echo "check-release: no Debian mirror found in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list." >&2
    exit 1
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/tessary-$release.XXXXXX")
mounted=""

cleanup() {
    status=$?
    trap - EXIT INT TERM HUP
    for point in $mounted; do
        umount -R "$root/$point" 2>/dev/null || umount -R -l "$root/$point" 2>/dev/null || true
    done
    if [ "${CHECK_RELEASE_KEEP:-0}" = 1 ]; then
        echo "check-release: the root is kept in $root (remove it with: rm -rf --one-file-system $root)"
    elif grep -q " $root/" /proc/self/mounts; then
        # Never remove through a mount that is still there.
        echo "check-release: something is still mounted under $root; it is left in place." >&2
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

echo "check-release: Debian $release from $mirror into $root"
nice debootstrap --variant=minbase "$release" "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"

for point in proc sys dev; do
    mount --rbind "/$point" "$root/$point"
    mount --make-rslave "$root/$point"
    mounted="$point $mounted"
done

# A clean clone of what is checked out here (committed work only).
mkdir -p "$root/src"
git clone --quiet --no-checkout "$source_tree" "$root/src/tessary"
git -C "$root/src/tessary" fetch --quiet "$source_tree" HEAD
git -C "$root/src/tessary" checkout --quiet --detach FETCH_HEAD
echo "check-release: testing $(git -C "$root/src/tessary" log -1 --format='%h %s')"

# The README's test command, as root in the new system.
env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    nice chroot "$root" sh -c 'cd /src/tessary && sh scripts/test.sh'
echo "check-release: the test command passed on Debian $release"

# The package of the plain build, as a user makes it, and that release's
# lintian on it.
env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    nice chroot "$root" sh -c 'cd /src/tessary && sh scripts/build.sh -DTESSARY_BUILD_TESTS=OFF -DTESSARY_BUILD_BENCH=OFF &&
        sh scripts/check-package.sh build'
echo "check-release: the package of Debian $release passes lintian"
