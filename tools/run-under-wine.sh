#!/usr/bin/env bash
# Usage: bash tools/run-under-wine.sh PROGRAM ARGS...
# Runs a Windows test program under Wine: the cross build's launcher for its tests.
# Every test program prints a line as soon as it starts. One that ends with an error before it
# printed anything never started: Wine failed to bring it up. That is said, with Wine's status,
# and the program is started once more. Whatever a program printed stands as its result.
set -uo pipefail
source "$(dirname "$0")/usage.sh" "$@"
printed=$(mktemp "${TMPDIR:-/tmp}/dorvane-printed.XXXXXX")
trap 'rm -f "$printed"' EXIT
for attempt in 1 2; do
  wine "$@" 2>&1 | tee "$printed"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || [ -s "$printed" ] || [ "$attempt" -eq 2 ]; then
    break
  fi
  echo "wine ended with status $status before $1 printed anything; starting it once more" >&2
done
exit "$status"
