#!/usr/bin/env bash
# Sets up what is missing, builds dorvane.exe and starts it. On Linux it runs under Wine with
# Japanese labels; the sound goes to the machine's default output.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc 2>/dev/null || echo 2)" --target dorvane

export LC_ALL=ja_JP.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
# A new prefix would otherwise offer to download .NET and HTML engines the program never uses.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p recordings
cd recordings
exec wine ../build/windows/app/dorvane.exe
