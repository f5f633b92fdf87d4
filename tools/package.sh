#!/usr/bin/env bash
# Usage: bash tools/package.sh
# Builds the release packages: the Windows zip from the windows preset and the Debian package
# from the native preset, which takes the windows preset's dorvane.exe. Prints their paths.
# Expects tools/setup.sh to have run.
set -euo pipefail
source "$(dirname "$0")/usage.sh" "$@"
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target package >/dev/null
# The windows preset's program, whatever the cache held before.
cmake --preset native -UDORVANE_WINDOWS_EXE >/dev/null
cmake --build --preset native -j "$jobs" --target package >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)
for f in "build/windows/dorvane-$version-win64.zip" "build/native/dorvane_${version}_amd64.deb"; do
  [ -f "$f" ] || { echo "package.sh: $f was not made" >&2; exit 1; }
  echo "$f"
done
