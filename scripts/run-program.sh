#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# run-program.sh <program-folder>: starts the reference temperature server on
# loopback and the thermometer against it; stops the server when the program ends.
set -euo pipefail
prog=$1
server="$prog/calorvane-server"

server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
# Ctrl+C reaches the program too, which saves and ends by itself; the run then
# ends with the program's status.
interrupted=0
trap 'interrupted=1' INT TERM

if [ -x "$server" ]; then
  # A gentle simulated day curve, so that the reading moves while you watch.
  "$server" --bind 127.0.0.1 --port 25002 --curve --verbose &
  server_pid=$!
else
  echo "The reference server is not built yet; the thermometer will show its cached reading."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running on Qt's offscreen platform and printing each reading as the tray tooltip shows it."
  echo "Press Ctrl+C to stop."
  export QT_QPA_PLATFORM=offscreen
  export CALORVANE_PRINT_TOOLTIP=1
fi
status=0
"$prog/calorvane" || status=$?
# Ended by Ctrl+C before it could take the signal itself: what was asked for,
# not a failure.
if [ "$interrupted" = 1 ] && [ "$status" = 130 ]; then status=0; fi
exit "$status"
