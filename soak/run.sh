#!/usr/bin/env bash
# Fault scenarios that take longer than the normal tests: power cuts while the
# launcher's state is written, peer windows that come and go while the X11
# layer talks to them, and a message flood against the running launcher.
# Builds what it needs, prints the figures and exits non-zero on any loss.
# --full runs the long counts.
#   bash soak/run.sh [--full] [powercut|peers|flood]...
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
full=()
scenarios=()
for arg in "$@"; do
  case "$arg" in
    --full) full=(--full) ;;
    powercut|peers|flood) scenarios+=("$arg") ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "soak/run.sh: unknown argument $arg" >&2; exit 2 ;;
  esac
done
[ ${#scenarios[@]} -gt 0 ] || scenarios=(powercut peers flood)
bash scripts/build.sh tavo-soak-powercut tavo-soak-peers tavo-soak-flood
status=0
for scenario in "${scenarios[@]}"; do
  case "$scenario" in
    powercut) build/bin/tavo-soak-powercut "${full[@]}" || status=1 ;;
    peers) scripts/with-x.sh build/bin/tavo-soak-peers "${full[@]}" || status=1 ;;
    flood) scripts/with-x.sh build/bin/tavo-soak-flood "${full[@]}" || status=1 ;;
  esac
done
if [ $status -eq 0 ]; then echo "soak: no loss"; else echo "soak: LOSS OR FAULT (see above)"; fi
exit $status
