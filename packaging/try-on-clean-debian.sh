#!/usr/bin/env bash
# Shows the Debian package and the launcher's systemd unit at work on a clean
# Debian 12 (bookworm) booted with systemd in a container (systemd-nspawn):
#
#   1. the package installs with apt, its dependencies coming from the mirror;
#      every program answers --help and has a man page;
#   2. the unit starts on the sample device root: `systemctl start` returns at
#      the first home paint (READY=1), `systemctl status` shows the status line,
#      the stand-in peers run;
#   3. the launcher killed (SIGSEGV, SIGKILL): restarted, the peers keep their
#      PIDs, the home screen is back (kill to READY from the journal);
#   4. a hung GUI thread (SIGSTOP): the watchdog kills and restarts it, and a
#      "Quit?" box left open for longer than the watchdog time is no hang;
#   5. exit 0 (the quit tap series, then Yes) and exit 18 (the configuration
#      moved away, its box answered with OK) are not restarted; the journal
#      names the missing file;
#   6. repeated crashes stop at the unit's start limit;
#   7. apt remove and apt purge leave the device root as it was.
#
# Needs root, network access to the Debian mirror, debootstrap and
# systemd-container (installed when missing) and about 1 GB below the work
# folder. It prints the journal lines of each step and stops at the first
# one that does not hold. Besides the build in build/ and those two packages
# it changes nothing outside the work folder, which is removed at the end.
#
#   TAVO_TRY_DIR     work folder (default /var/tmp/tavo-clean-debian)
#   TAVO_TRY_MIRROR  Debian mirror (default http://deb.debian.org/debian)
#   TAVO_TRY_KEEP=1  keep the pristine bookworm tree for the next run
#   TAVO_TRY_DEB     an already built package instead of building one
#
# The container has no graphics hardware: a drop-in runs Xvfb in place of
# Xorg on display :0 of the kiosk's X unit; everything else is the package as
# it installs on a terminal.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=${TAVO_TRY_DIR:-/var/tmp/tavo-clean-debian}
mirror=${TAVO_TRY_MIRROR:-http://deb.debian.org/debian}
device=/var/lib/tavo/device
unit=tavo-launcher.service

[ "$(id -u)" = 0 ] || { echo "try-on-clean-debian: run as root" >&2; exit 1; }
case "$work" in "$top"|"$top"/*) echo "try-on-clean-debian: keep $work out of the clone" >&2; exit 1 ;; esac

say() { printf '\n=== %s\n' "$*"; }
fail() { echo "try-on-clean-debian: FAILED: $*" >&2; exit 1; }

# --- the package ------------------------------------------------------------
deb=${TAVO_TRY_DEB:-}
if [ -z "$deb" ]; then
  say "building the package"
  "$top/scripts/install-deps.sh"
  "$top/scripts/build.sh"
  cmake --build "$top/build" --target package >/dev/null
  deb=$(ls -t "$top"/build/tavo-launcher_*.deb | head -n1)
fi
[ -f "$deb" ] || fail "no package $deb"
echo "package: $deb"

# --- a clean bookworm -------------------------------------------------------
command -v debootstrap >/dev/null && command -v systemd-nspawn >/dev/null ||
  apt-get install -y debootstrap systemd-container >/dev/null
mkdir -p "$work"
base=$work/bookworm
root=$work/root
if [ ! -e "$base/.complete" ]; then
  say "debootstrap bookworm (minbase with systemd) into $base"
  rm -rf "$base"
  debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm "$base" "$mirror" >"$work/debootstrap.log"
  touch "$base/.complete"
fi
rm -rf "$root"
cp -a "$base" "$root"
rm -f "$root/.complete"
echo tavo-try >"$root/etc/hostname"
cp "$deb" "$root/root/"
deb_in=/root/$(basename "$deb")

nspawn_pid=
leader=
# Boots the tree with systemd as its PID 1. The host's own init may be no
# systemd (a VM, a container): the container is neither registered with
# machined nor given a scope unit of its own. "net" shares the host's network
# (for apt); "private" gives it a loopback of its own, so that its X display :0
# cannot meet an X server of the host through the abstract socket namespace.
boot_box() {
  local network=()
  [ "$1" = private ] && network=(--private-network)
  systemd-nspawn --quiet --directory="$root" --boot --register=no --keep-unit --console=pipe \
    --resolv-conf=copy-host --machine=tavo-try "${network[@]}" </dev/null >>"$work/console.log" 2>&1 &
  nspawn_pid=$!
  leader=
  for _ in $(seq 1 150); do
    leader=$(pgrep -P "$nspawn_pid" | head -n1 || true)
    [ -n "$leader" ] && break
    sleep 0.2
  done
  [ -n "$leader" ] || { cat "$work/console.log"; fail "the container did not start"; }
  local state=
  for _ in $(seq 1 120); do
    state=$(in_box systemctl is-system-running 2>/dev/null || true)
    case "$state" in running | degraded) break ;; esac
    sleep 1
  done
  echo "  container booted ($1 network): system $state, $(in_box systemctl --version | head -n1)"
  case "$state" in running | degraded) ;; *) cat "$work/console.log"; fail "systemd did not finish booting" ;; esac
}
stop_box() {
  [ -n "$nspawn_pid" ] || return 0
  if kill -0 "$nspawn_pid" 2>/dev/null; then
    kill -TERM "$nspawn_pid" 2>/dev/null || true # the container's systemd powers off
    for _ in $(seq 1 150); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$nspawn_pid" 2>/dev/null || true
  fi
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid=
}
cleanup() {
  trap - EXIT INT TERM
  stop_box
  rm -rf "$root"
  [ "${TAVO_TRY_KEEP:-0}" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs a command in the container as its root, with a plain environment.
in_box() {
  nsenter --target "$leader" --mount --uts --ipc --net --pid --root --wd -- \
    /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DISPLAY=:0 HOME=/root "$@"
}
# The units' journal (systemd's lines about them and their processes' output)
# with this script's marks.
journal() {
  in_box journalctl --no-pager -o short-precise --since "$1" _SYSTEMD_UNIT=$unit + UNIT=$unit + \
    _SYSTEMD_UNIT=tavo-kiosk-x.service + UNIT=tavo-kiosk-x.service + SYSLOG_IDENTIFIER=tavo-try |
    grep -v 'This usually indicates unclean termination' | sed 's/^/    /' || true
}
now() { in_box date '+%Y-%m-%d %H:%M:%S.%N' | cut -c1-26; }
mark() { in_box logger -t tavo-try "$*"; }
main_pid() { in_box systemctl show -p MainPID --value "$unit"; }
unit_state() { in_box systemctl show -p ActiveState,SubState,Result,ExecMainStatus,NRestarts "$unit" | paste -sd' '; }
is_active() { [ "$(in_box systemctl is-active "$unit" || true)" = active ]; }
is_failed() { [ "$(in_box systemctl is-active "$unit" || true)" = failed ]; }
is_inactive() { [ "$(in_box systemctl is-active "$unit" || true)" = inactive ]; }
is_gone() { ! in_box kill -0 "$1" 2>/dev/null; }
restarted_from() { local now_pid; now_pid=$(main_pid); [ "$now_pid" != "$1" ] && [ "$now_pid" != 0 ] && is_active; }
restarted_or_failed() { restarted_from "$1" || is_failed; }
wait_for() { # wait_for SECONDS COMMAND...: true once the command succeeds
  local n=$(($1 * 5))
  shift
  for _ in $(seq 1 "$n"); do "$@" && return 0; sleep 0.2; done
  return 1
}
peers() { in_box pgrep -a tavo-peer | sort -n || true; }
peer_count_at_least() { [ "$(peers | grep -c .)" -ge "$1" ]; }
windows_named() { in_box xdotool search --name "$1" 2>/dev/null || true; }
box_open() { [ "$(windows_named "$1" | grep -c .)" -ge "$2" ]; }
# A tap of the touch panel; the named window is raised first, as no window
# manager keeps the launcher's box above the peers' windows.
tap() {
  in_box xdotool windowraise "$3"
  sleep 0.2
  in_box xdotool mousemove "$1" "$2" click 1
  sleep 0.3
}
# Seconds from the first journal entry containing $2 to the next containing $3.
seconds_between() {
  in_box journalctl --no-pager -o short-unix --since "$1" UNIT=$unit + SYSLOG_IDENTIFIER=tavo-try |
    awk -v a="$2" -v b="$3" '!t0 && index($0, a) {t0 = $1; next} t0 && index($0, b) {printf "%.2f", $1 - t0; exit}'
}
tree_sum() { in_box sh -c "cd $device && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-64"; }

# The corners of the home screen (the quit tap series) and the buttons of the
# launcher's box (480 x 240, centred on the 800 x 480 screen).
quit_taps=("50 40" "750 40" "750 440" "50 440" "50 40")
box_yes=(330 320)
box_ok=(400 320)

# --- 1. install -------------------------------------------------------------
say "1. apt install $(basename "$deb") on the clean system"
boot_box net
in_box apt-get update -q >/dev/null
in_box apt-get install -y --no-install-recommends "$deb_in" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt install"; }
echo "  $(grep -c '^Get:' "$work/apt.log") packages fetched from the mirror; $(grep -m1 'newly installed' "$work/apt.log")"
grep '^Setting up tavo-launcher' "$work/apt.log" | sed 's/^/  /'
in_box dpkg -s tavo-launcher | grep -E '^(Status|Version|Depends)' | sed 's/^/  /'
for program in tavo-launcher tavo-reg tavo-ini tavo-peer tavo-send tavo-mkdevice; do
  echo "  $program --help: $(in_box "$program" --help | head -n1)"
  in_box sh -c "ls /usr/share/man/man1/$program.1*" >/dev/null || fail "no man page for $program"
done
in_box dpkg -L tavo-launcher | grep -E 'man1/|systemd/system/|default/' | sed 's/^/  /'
# This minimal system has no man(1), and Xorg is only recommended (installed
# on a terminal, replaced by Xvfb here): verify names those two and nothing else.
echo "  systemd-analyze verify:"
in_box systemd-analyze verify $unit tavo-kiosk-x.service 2>&1 | sed 's/^/    /' || true
# The demonstration's own tools: a virtual X server and a finger for the panel.
in_box apt-get install -y --no-install-recommends xvfb xdotool procps >>"$work/apt.log" 2>&1 || fail "apt install xvfb"
stop_box

say "the kiosk's X server and the sample device root"
mkdir -p "$root/etc/systemd/system/tavo-kiosk-x.service.d"
printf '%s\n' "# No graphics hardware in this container: a virtual X server on the same display." \
  "[Service]" "ExecStart=" \
  "ExecStart=/usr/bin/Xvfb :0 -screen 0 800x480x24 -nolisten tcp -noreset -nocursor -s 0 -dpms" \
  >"$root/etc/systemd/system/tavo-kiosk-x.service.d/xvfb.conf"
echo "  drop-in tavo-kiosk-x.service.d/xvfb.conf: Xvfb in place of Xorg on :0"
boot_box private
# The integrator's step: the package never writes below the device root.
middleware=$(in_box dpkg -L tavo-launcher | grep -E '/tavo/[^/]*\.so$' | head -n1)
in_box tavo-mkdevice --root "$device" --bin /usr/bin --middleware "$middleware" | sed 's/^/  /'
in_box tavo-launcher --check-config --root "$device" | head -n1 | sed 's/^/  /'

# --- 2. start ---------------------------------------------------------------
say "2. systemctl start $unit"
t=$(now)
started=$(date +%s%N)
in_box systemctl start "$unit"
echo "  systemctl start returned after $((($(date +%s%N) - started) / 1000000)) ms"
in_box systemctl status --no-pager --lines=0 "$unit" tavo-kiosk-x.service | sed 's/^/  /' || true
in_box systemctl show -p WatchdogUSec -p NotifyAccess -p KillMode "$unit" | sed 's/^/  /'
# The launcher starts the navigation after 3 s and the call program after 30 s.
wait_for 45 peer_count_at_least 2 || fail "the launcher started no peers"
echo "  peers started by the launcher:"
peers | sed 's/^/    /'
journal "$t"

# --- 3. crash and restart ---------------------------------------------------
for signal in SEGV KILL; do
  say "3. kill -$signal the launcher"
  before=$(peers)
  pid=$(main_pid)
  t=$(now)
  mark "kill -$signal $pid"
  in_box kill "-$signal" "$pid"
  wait_for 30 restarted_from "$pid" || fail "no restart after kill -$signal"
  after=$(peers)
  echo "  launcher $pid -> $(main_pid); $(unit_state)"
  [ "$before" = "$after" ] || { echo "$before"; echo "$after"; fail "peers changed across the restart"; }
  echo "  the peers kept their PIDs:"
  echo "$after" | sed 's/^/    /'
  echo "  kill to READY again (journal): $(seconds_between "$t" "kill -$signal" "Started ") s"
  journal "$t"
done

# --- 4. watchdog ------------------------------------------------------------
say "4. kill -STOP the launcher (a hung GUI thread; WatchdogSec=$(in_box systemctl show -p WatchdogUSec --value "$unit"))"
sleep 3
pid=$(main_pid)
t=$(now)
mark "kill -STOP $pid"
in_box kill -STOP "$pid"
wait_for 40 restarted_from "$pid" || fail "the watchdog did not restart the hung launcher"
echo "  launcher $pid -> $(main_pid); $(unit_state)"
echo "  STOP to READY again (journal): $(seconds_between "$t" "kill -STOP" "Started ") s"
journal "$t"

# --- 5. exit 0 and exit 18 ----------------------------------------------------
say "5a. the quit tap series, the \"Quit?\" box left open for 15 s, then Yes"
sleep 3
pid=$(main_pid)
t=$(now)
home=$(windows_named '^Launcher$' | head -n1)
for xy in "${quit_taps[@]}"; do tap ${xy% *} ${xy#* } "$home"; done
wait_for 5 box_open '^Launcher$' 2 || fail "no \"Quit?\" box"
box=$(windows_named '^Launcher$' | grep -vx "$home" | head -n1)
mark "quit series tapped; the Quit? box stays open for 15 s"
sleep 15
[ "$(main_pid)" = "$pid" ] || fail "the launcher did not live through its open box"
echo "  after 15 s with the box open: still launcher $pid ($(unit_state))"
mark "Yes tapped"
tap "${box_yes[@]}" "$box"
wait_for 15 is_inactive || fail "the launcher did not end after Yes"
sleep 3
echo "  $(unit_state)"
[ "$(in_box systemctl show -p ExecMainStatus --value "$unit")" = 0 ] || fail "exit status is not 0"
is_inactive || fail "the unit was restarted after exit 0"
echo "  not restarted; desktop stand-in running: $(peers | grep -c -- '--title Desktop')"
journal "$t"

say "5b. the configuration moved away: the box, OK, exit 18"
config=$device/Residentflash/TavoCall/Launcher/config.ini
in_box mv "$config" "$config.away"
t=$(now)
in_box systemctl start "$unit"
in_box systemctl status --no-pager --lines=0 "$unit" | grep -E 'Active:|Status:' | sed 's/^/  /'
sleep 15 # longer than the watchdog time: waiting for the tap is no hang
box=$(windows_named '^오류$' | head -n1)
[ -n "$box" ] || fail "no error box"
echo "  after 15 s the box still waits: $(unit_state)"
mark "OK tapped"
tap "${box_ok[@]}" "$box"
wait_for 15 is_failed || fail "the launcher did not end after OK"
sleep 3
echo "  $(unit_state)"
[ "$(in_box systemctl show -p ExecMainStatus --value "$unit")" = 18 ] || fail "exit status is not 18"
[ "$(in_box systemctl show -p NRestarts --value "$unit")" = 0 ] || fail "restarted after exit 18"
journal "$t"
in_box mv "$config.away" "$config"
in_box systemctl reset-failed "$unit"

# --- 6. start limit ---------------------------------------------------------
say "6. repeated crashes (StartLimitBurst=$(in_box systemctl show -p StartLimitBurst --value "$unit") in $(in_box systemctl show -p StartLimitIntervalUSec --value "$unit"))"
t=$(now)
in_box systemctl start "$unit"
crashes=0
while is_active && [ $crashes -lt 10 ]; do
  pid=$(main_pid)
  crashes=$((crashes + 1))
  mark "crash $crashes: kill -SEGV $pid"
  in_box kill -SEGV "$pid"
  wait_for 30 is_gone "$pid" || fail "launcher $pid outlived SIGSEGV"
  wait_for 30 restarted_or_failed "$pid" || fail "neither restarted nor failed"
done
echo "  given up after $crashes crashes: $(unit_state)"
is_failed || fail "the start limit did not stop the restarts"
journal "$t" | grep -v -E 'remains running|left-over|tavo-launcher\[' || true
in_box systemctl reset-failed "$unit"

# --- 7. remove and purge ----------------------------------------------------
say "7. apt remove, then apt purge: the device root stays as it is"
in_box systemctl start "$unit"
sleep 2
t=$(now)
in_box systemctl stop "$unit" tavo-kiosk-x.service
before=$(tree_sum)
echo "  device root before ($(in_box find "$device" -type f | wc -l) files): $before"
in_box apt-get remove -y tavo-launcher 2>&1 | grep -E '^Removing' | sed 's/^/  /'
after_remove=$(tree_sum)
echo "  device root after remove:        $after_remove"
in_box apt-get purge -y tavo-launcher 2>&1 | grep -E '^Purging' | sed 's/^/  /'
after_purge=$(tree_sum)
echo "  device root after purge:         $after_purge"
[ "$before" = "$after_remove" ] && [ "$before" = "$after_purge" ] || fail "the device root changed"
echo "  left of the package: $(in_box sh -c 'ls -d /usr/bin/tavo-* /lib/systemd/system/tavo-* /etc/default/tavo-launcher 2>/dev/null | wc -l') files;" \
  "dpkg: $(in_box dpkg-query -W -f='${db:Status-Abbrev}' tavo-launcher 2>&1 || true)"
journal "$t" | grep -v -E 'tavo-launcher\[' || true

say "all steps passed"
