#!/usr/bin/env bash
# What Vantrel's looks cost: the processor time of Vantrel and of the X
# server, read from /proc over a fixed interval, on two desktops of an Xvfb of
# the script's own:
#   - openbox managing 20 windows of 10 subwindows each;
#   - no window manager, 200 windows of 10 subwindows each.
# Each figure is the share of one core over the interval; Vantrel looks
# every 100 ms, and the two together should stay under 0.5 %.
#
#   bench/vantrel_load.sh [SECONDS]      (default 20 per desktop)
#
# Builds nothing: it runs build/bin/vantrel (or $TREVIK_BUILD_DIR/bin, or
# the program named by $VANTREL) and build/bin/vantrel-window-crowd.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/usage"
usage_on_help "$@"
[ $# -le 1 ] || wrong_usage "takes at most one argument"
[[ ${1:-20} =~ ^[0-9]+$ ]] || wrong_usage "SECONDS is no whole number: $1"
bin=${TREVIK_BUILD_DIR:-$root/build}/bin
vantrel=${VANTREL:-$bin/vantrel}
crowd=$bin/vantrel-window-crowd
seconds=${1:-20}
settle=3
for program in "$vantrel" "$crowd"; do
  [ -x "$program" ] || { echo "missing $program: run scripts/build first" >&2; exit 1; }
done

dir=$(mktemp -d)
pids=()
cleanup() {
  cleanupDesktop
  rm -rf "$dir"
}
trap cleanup EXIT

# The processor time of a process so far, in nanoseconds: the sum over its
# threads of the scheduler's run time (/proc/PID/task/*/schedstat), which
# unlike the clock ticks of /proc/PID/stat also counts the many short runs
# of a program that wakes ten times a second.
cpu() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f", sum }'; }

# measure NAME WINDOWS CHILDREN MANAGED
measure() {
  local name=$1 windows=$2 children=$3 managed=$4
  local fifo=$dir/display-$name
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>"$dir/xvfb-$name.log" &
  local server=$!
  pids+=("$server")
  local display
  read -r display <"$fifo" || { echo "Xvfb did not start" >&2; cat "$dir/xvfb-$name.log" >&2; exit 1; }
  export DISPLAY=:$display
  local crowdArgs=("$windows" "$children")
  if [ "$managed" = yes ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    crowdArgs+=(managed)
  fi
  "$crowd" "${crowdArgs[@]}" >"$dir/crowd-$name" 2>&1 &
  pids+=($!)
  for _ in $(seq 600); do
    grep -q ready "$dir/crowd-$name" && break
    sleep 0.1
  done
  grep -q ready "$dir/crowd-$name" || { echo "the windows did not all show" >&2; exit 1; }

  mkdir -p "$dir/runtime-$name"
  XDG_RUNTIME_DIR=$dir/runtime-$name TMPDIR=$dir/runtime-$name QT_QPA_PLATFORM=xcb \
    "$vantrel" >"$dir/vantrel-$name.log" 2>&1 &
  local vantrelPid=$!
  pids+=("$vantrelPid")
  sleep "$settle"  # the first looks read every window once
  kill -0 "$vantrelPid" 2>/dev/null || { echo "Vantrel ended:" >&2; cat "$dir/vantrel-$name.log" >&2; exit 1; }

  local v0 x0 v1 x1
  v0=$(cpu "$vantrelPid")
  x0=$(cpu "$server")
  sleep "$seconds"
  v1=$(cpu "$vantrelPid")
  x1=$(cpu "$server")
  awk -v name="$name" -v v=$((v1 - v0)) -v x=$((x1 - x0)) -v s="$seconds" 'BEGIN {
    vp = 100 * v / 1e9 / s; xp = 100 * x / 1e9 / s
    printf "  %-47s Vantrel %.3f %%, X server %.3f %%, together %.3f %%\n", name ":", vp, xp, vp + xp
  }'
  cleanupDesktop
}

# Ends the desktop of the last measure.
cleanupDesktop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  pids=()
}

echo "Processor time over ${seconds} s, as a share of one core:"
measure "openbox, 20 windows of 10 children" 20 10 yes
measure "no window manager, 200 windows of 10 children" 200 10 no
