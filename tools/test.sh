#!/usr/bin/env bash
# Sets up what is missing, builds the native, sanitizer and Windows presets, and runs every test:
# the native tests, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# Windows build's tests under Wine on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in native native-sanitize windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

ctest --preset native -j "$jobs"
ctest --preset native-sanitize -j "$jobs"

source tools/wine-env.sh
wine_env_start
ctest --preset windows
