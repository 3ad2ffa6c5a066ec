#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin, the sample device
# tree in build/device). Extra arguments go to cmake's configure step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DTAVO_WERROR=$werror "$@" >/dev/null
cmake --build build -j "$(nproc)"
