#!/bin/sh
# Makes the Debian package of a configured build folder and checks it the way
# Debian checks packages:
#
#     sh scripts/check-package.sh BUILD_FOLDER
#
# lintian finds no error and no warning; the desktop entry and the AppStream
# description it installs pass desktop-file-validate and appstreamcli
# validate; both manual pages format without a warning. Needs lintian,
# desktop-file-utils, appstream and man-db (scripts/install-deps.sh).
set -eu
build=${1:?usage: sh scripts/check-package.sh BUILD_FOLDER}
for tool in lintian desktop-file-validate appstreamcli man dpkg-deb; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "check-package: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

cmake --build "$build" --target package >"$build/package.log" 2>&1 || {
    cat "$build/package.log" >&2
    echo "check-package: making the package failed" >&2
    exit 1
}
deb=$(ls -t "$build"/tessary_*.deb | head -n 1)
echo "check-package: $deb"

status=0
# Informational tags are shown too (--info), for a person to look at; only
# errors and warnings fail.
lintian --info --fail-on error,warning "$deb" || status=1

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
desktop-file-validate "$contents/usr/share/applications/tessary.desktop" || status=1
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml || status=1
for page in "$contents"/usr/share/man/man1/*.1.gz; do
    # groff's own warnings, as lintian's check of manual pages sees them.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "check-package: $(basename "$page"): $warnings" >&2
        status=1
    fi
done
if [ "$status" -ne 0 ]; then
    echo "check-package: $deb has faults (above)" >&2
fi
exit "$status"
