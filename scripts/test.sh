#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the logic tests on
# the in-memory platform and the host tests under Xvfb, then the logic tests
# and fuzz replays again in a second tree built with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
(cd "$top/build" && "$top/scripts/with-x.sh" ctest --output-on-failure -j "$(nproc)")
"$top/scripts/sanitize.sh"
