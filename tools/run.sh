#!/usr/bin/env bash
# Sets up what running needs, builds dorvane.exe and starts it the way the installed launcher does:
# under Wine with Japanese labels, the sound to the machine's default output, recordings in
# recordings/. What the build, Wine and ALSA say goes to build/run.log, named on the last line.
set -euo pipefail
cd "$(dirname "$0")/.."

log=build/run.log
mkdir -p build recordings
: > "$log"
say() { echo "run: $*"; }

bash tools/setup.sh run
say "building dorvane.exe (the windows preset, build/windows)"
if ! { cmake --preset windows && cmake --build --preset windows -j "$(nproc 2>/dev/null || echo 2)" --target dorvane; } >>"$log" 2>&1; then
  tail -n 20 "$log" >&2
  say "the build failed; its whole output is in $log" >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  say "no display (DISPLAY is not set): the window cannot open" >&2
  exit 1
fi
# A sound device: an ALSA card or a default device of ALSA's configuration, or a PulseAudio or
# PipeWire server that Wine reaches.
if ! grep -qE '^ *[0-9]+ \[' /proc/asound/cards 2>/dev/null &&
   ! grep -qs 'pcm\.!default' "$HOME/.asoundrc" /etc/asound.conf &&
   [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] && [ -z "${PULSE_SERVER:-}" ]; then
  say "no sound device found: the window comes up after four message boxes (OpenError, then"
  say "  PrepareError three times); click OK on each. It stays silent, and scores do not advance."
fi
say "starting the window \"Dorvane\" under Wine (LC_ALL=ja_JP.UTF-8, for the Japanese labels)"
say "recordings (the record box, while a score plays) go to $(pwd)/recordings"
say "the guide: doc/guide.md; close the window to end"
trap 'say "Wine'"'"'s and ALSA'"'"'s messages are in $log"' EXIT
trap 'exit 130' INT TERM HUP
DORVANE_EXE=build/windows/app/dorvane.exe sh cmake/packaging/dorvane-launcher.sh recordings >>"$log" 2>&1
