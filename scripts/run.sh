#!/usr/bin/env bash
# Installs what is missing, builds, generates the sample device tree and
# starts the launcher on it, on the X display in DISPLAY. Without a display it
# starts a private Xvfb with a VNC server and a browser viewer and prints the
# address to open; the terminal is then used with the mouse in the browser.
# Ctrl-C stops everything this script started.
#
#   TAVO_ROOT        device tree (default build/device)
#   TAVO_WEB_PORT    port of the browser viewer (default 6080)
#   TAVO_WEB_LISTEN  address it listens on (default 127.0.0.1: this machine only;
#                    the viewer has no password, open it wider only on a trusted network)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
# The launcher, the sample device (with its stand-in peers) and the tools.
"$top/scripts/build.sh" tavo-launcher device tavo-peer tavo-send tavo-reg tavo-ini
export TAVO_ROOT="${TAVO_ROOT:-$top/build/device}"
echo "run: device root $TAVO_ROOT"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$top/build/bin/tavo-launcher" "$@"
fi

pids=()
cleanup() {
  trap - EXIT INT TERM
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_display() {
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo ":$n"; return; }
  done
  echo "run: no free X display number" >&2
  exit 1
}
free_port() {
  local port=$1
  while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}

display=$(free_display)
logs=$(mktemp -d /tmp/tavo-run.XXXXXX)
# -noreset keeps registered message numbers stable while programs come and go.
Xvfb "$display" -screen 0 800x480x24 -noreset -nolisten tcp >"$logs/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

vnc_port=$(free_port 5900)
x11vnc -display "$display" -rfbport "$vnc_port" -localhost -forever -shared -nopw -quiet \
  >"$logs/x11vnc.log" 2>&1 &
pids+=($!)
web_port=$(free_port "${TAVO_WEB_PORT:-6080}")
web_listen=${TAVO_WEB_LISTEN:-127.0.0.1}
websockify --web /usr/share/novnc "$web_listen:$web_port" "127.0.0.1:$vnc_port" >"$logs/websockify.log" 2>&1 &
pids+=($!)

echo "run: no display here; the terminal is at"
echo "       http://$( [ "$web_listen" = 0.0.0.0 ] && hostname -f || echo "$web_listen"):$web_port/vnc.html?autoconnect=1&resize=off"
echo "     (logs in $logs; Ctrl-C stops everything)"
"$top/build/bin/tavo-launcher" "$@" &
launcher=$!
pids+=("$launcher")
status=0
wait "$launcher" || status=$?
echo "run: the launcher ended with exit code $status"
exit "$status"
