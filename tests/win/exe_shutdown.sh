#!/usr/bin/env bash
# Starts dorvane.exe, waits for its window, closes it with Alt+F4 and checks that the process
# ends with code 0. Every wait is bounded.
# Usage: exe_shutdown.sh DORVANE_EXE
set -euo pipefail
exe=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

timeout 60 env LC_ALL=ja_JP.UTF-8 wine "$exe" &
pid=$!

window=
for _ in $(seq 1 150); do
  window=$(xdotool search --name '^Dorvane$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "no Dorvane window appeared" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi

# Play a little from the keyboard, so that the device is busy when the window closes.
sleep 0.5
xdotool key --window "$window" z
sleep 0.3
xdotool key --window "$window" alt+F4

status=0
wait "$pid" || status=$?
echo "dorvane.exe exit code: $status"
[ "$status" -eq 0 ]
