#!/usr/bin/env bash
# Runs a command with an X server: the one in DISPLAY when it answers, else a
# private Xvfb (-noreset keeps registered message numbers stable) that ends
# with the command.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
for n in $(seq 90 140); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 800x480x24 -noreset -nolisten tcp >/tmp/tavo-xvfb-${display#:}.log 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
"$@"
