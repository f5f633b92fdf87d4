#!/usr/bin/env bash
# The recording tests, then an independent reader on the files they made: once as they are, and
# once with the file size limited so that the disk fills during a playback.
# Usage: record_files.sh TEST_EXE CHECKER
set -euo pipefail
test_exe=$1
checker=$2

root=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-recordings.XXXXXX")
trap 'rm -rf "$root"' EXIT
export DORVANE_RECORD_DIR=$root
export LC_ALL=ja_JP.UTF-8

# The Wine server must not inherit the limit (it backs shared memory with files): start one
# that stays up for the whole run.
wineserver -w 2>/dev/null || true
wineserver -p 60

timeout 120 wine "$test_exe" --gtest_filter='RecordTest.*:-*FailsDuringPlay*'

limit_kib=300
(
  trap '' XFSZ                 # a write past the limit fails instead of ending the process
  # The sound goes nowhere here: the device's own capture file would hit the limit too.
  export HOME=$root/home
  mkdir -p "$HOME"
  echo 'pcm.!default { type file; slave.pcm "null"; file "/dev/null"; format "raw" }' > "$HOME/.asoundrc"
  ulimit -f "$limit_kib"
  export DORVANE_FILE_LIMIT=$((limit_kib * 1024))
  exec timeout 120 wine "$test_exe" --gtest_filter='RecordTest.*FailsDuringPlay*'
)

python3 "$checker" "$root"
