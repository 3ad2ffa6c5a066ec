#!/usr/bin/env bash
# Runs a command with an X server: the one in DISPLAY when it answers, else a
# private Xvfb (-noreset keeps registered message numbers stable) that ends
# with the command. Xvfb picks a free display number itself (-displayfd), so
# several of these can start at once without taking each other's display.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
ready=$(mktemp)
log=$(mktemp /tmp/tavo-xvfb-XXXXXX.log)
Xvfb -displayfd 9 -screen 0 800x480x24 -noreset -nolisten tcp 9>"$ready" >"$log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true; rm -f "$ready" "$log"' EXIT
# Xvfb writes its display number once it accepts connections.
for _ in $(seq 1 600); do
  [ -s "$ready" ] && break
  kill -0 $xvfb 2>/dev/null || { echo "with-x: Xvfb did not start:" >&2; cat "$log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$ready" ] || { echo "with-x: Xvfb gave no display within 30 s:" >&2; cat "$log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$ready")"
"$@"
