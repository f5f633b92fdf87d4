#!/usr/bin/env bash
# Sets up what is missing, builds dorvane.exe and starts it the way the installed launcher does:
# under Wine with Japanese labels, the sound to the machine's default output, recordings in
# recordings/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc 2>/dev/null || echo 2)" --target dorvane

DORVANE_EXE=build/windows/app/dorvane.exe exec sh cmake/packaging/dorvane-launcher.sh recordings
