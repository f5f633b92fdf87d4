#!/usr/bin/env bash
# The recording tests, then an independent reader on the files they made: once on an ordinary
# folder, and once on a small file system that fills up during a playback.
# Usage: record_files.sh TEST_EXE CHECKER
set -euo pipefail
test_exe=$1
checker=$2

root=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-recordings.XXXXXX")
full=$root/full
cleanup() {
  if mountpoint -q "$full" 2>/dev/null; then
    umount "$full" || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root/plain" "$full"
DORVANE_RECORD_DIR=$root/plain timeout 120 env LC_ALL=ja_JP.UTF-8 wine "$test_exe" --gtest_filter='RecordTest.*:-*FailsDuringPlay*'

if mount -t tmpfs -o size=1m tmpfs "$full" 2>/dev/null; then
  DORVANE_RECORD_DIR=$full DORVANE_DISK_FILLS=1 \
    timeout 120 env LC_ALL=ja_JP.UTF-8 wine "$test_exe" --gtest_filter='RecordTest.*FailsDuringPlay*'
  cp -r "$full"/. "$root/plain/"
  umount "$full"
else
  echo "the full-disk recording needs a small file system, and a tmpfs cannot be mounted here:" \
       "run the Windows tests as root" >&2
  exit 1
fi

python3 "$checker" "$root/plain"
