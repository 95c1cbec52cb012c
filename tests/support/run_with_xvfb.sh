#!/usr/bin/env bash
# Runs a command on an X server of its own. Xvfb picks a free display itself
# (-displayfd), so tests that run at the same time never share a server or
# race for a display number as "xvfb-run -a" does. The server and the
# command end with the script, however it ends.
#
#   run_with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND...
set -uo pipefail
screen=$1
shift
dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
# The server is told to end when this script does, also when the script is
# killed for its time and its trap never runs.
setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
read -r display <"$dir/display" || true
if [ -z "${display:-}" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
DISPLAY=:$display setpriv --pdeathsig TERM -- "$@"
