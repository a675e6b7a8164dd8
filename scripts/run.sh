#!/bin/sh
# Installs what is missing, builds, and starts Tessary.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh
exec build/bin/tessary "$@"
