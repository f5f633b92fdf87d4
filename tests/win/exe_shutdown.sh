#!/usr/bin/env bash
# Starts dorvane.exe, waits for its window, closes it with Alt+F4 and checks that the process
# ends with code 0. Every wait is bounded.
# Usage: exe_shutdown.sh DORVANE_EXE
set -euo pipefail
exe=$1
source "$(dirname "$0")/../wait_until.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

timeout 60 env LC_ALL=ja_JP.UTF-8 wine "$exe" &
pid=$!

window=
window_shown() {
  window=$(xdotool search --name '^Dorvane$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ]
}
if ! wait_until 30 "the Dorvane window" window_shown; then
  kill "$pid" 2>/dev/null || true
  exit 1
fi

# Play a little from the keyboard, so that the device is busy when the window closes: the key
# goes in once the window has the X focus, and the window closes once the device has played
# three more buffers (when the capture of tools/wine-env.sh shows it).
focused() {
  [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$window" ] && return 0
  xdotool windowfocus "$window" 2>/dev/null || true
  return 1
}
wait_until 10 "the X focus on the window" focused
captured() { stat -c %s "$DORVANE_CAPTURE" 2>/dev/null || echo 0; }
before=
if [ -n "${DORVANE_CAPTURE:-}" ]; then
  before=$(captured)
fi
xdotool key --window "$window" z
if [ -n "$before" ]; then
  played() { [ "$(captured)" -ge $((before + 3 * 16000)) ]; }
  wait_until 20 "three buffers played" played
fi
xdotool key --window "$window" alt+F4

status=0
wait "$pid" || status=$?
echo "dorvane.exe exit code: $status"
[ "$status" -eq 0 ]
