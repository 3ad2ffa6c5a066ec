#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (logic tests on the
# in-memory platform, host tests under Xvfb).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$top/build"
"$top/scripts/with-x.sh" ctest --output-on-failure -j "$(nproc)"
