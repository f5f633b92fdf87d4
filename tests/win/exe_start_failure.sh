#!/usr/bin/env bash
# dorvane.exe started where no window can be made (no X display, so Wine has no window driver):
# the process ends with status 1 and says why on standard error, instead of ending as a closed
# window would. Every wait is bounded.
# Usage: exe_start_failure.sh DORVANE_EXE
set -euo pipefail
exe=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-nodisplay.XXXXXX")
cd "$work"

# A prefix and wineserver of its own: the desktop that Wine starts for a program without a display
# stays without a window driver for as long as its wineserver runs, and would leave every later
# program of a shared prefix unable to make its window too.
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
env -u DISPLAY wineboot -i </dev/null >/dev/null 2>&1 || true

status=0
env -u DISPLAY timeout 60 wine "$exe" 2>"$work/stderr" || status=$?
echo "dorvane.exe exit code without a display: $status"
said=$(grep -a 'Dorvane cannot start' "$work/stderr" || true)
echo "it said: ${said:-nothing}"
[ "$status" -eq 1 ] || { echo "expected exit code 1" >&2; exit 1; }
case "$said" in
  "Dorvane cannot start: the window could not be created: "?*) ;;
  *) echo "expected the reason on standard error; it wrote:" >&2; cat "$work/stderr" >&2; exit 1 ;;
esac
