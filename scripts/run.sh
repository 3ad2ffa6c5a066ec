#!/usr/bin/env bash
# Installs what is missing, builds, generates the sample device tree and
# starts the launcher on it. Without a display it starts Xvfb for it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
# The launcher, the sample device (with its stand-in peers) and the tools.
"$top/scripts/build.sh" tavo-launcher device tavo-peer tavo-send tavo-reg tavo-ini
export TAVO_ROOT="${TAVO_ROOT:-$top/build/device}"
echo "run: device root $TAVO_ROOT"
exec "$top/scripts/with-x.sh" "$top/build/bin/tavo-launcher" "$@"
