#!/usr/bin/env bash
# Usage: bash tools/run.sh
# Starts the synthesizer from the source. Checks first for a display and a sound device, and says
# what to do where one is missing; then sets up what running needs, builds dorvane.exe (the windows
# preset, build/windows) and the native renderer (build/native/render/dorvane-render), and starts
# the window the way the installed launcher does: under Wine with Japanese labels, the sound to the
# machine's default output, recordings in recordings/. What the builds, Wine and ALSA say goes to
# build/run.log, named on the last line.
# On a machine without a screen, run it on a virtual one: xvfb-run -a bash tools/run.sh
set -euo pipefail
source "$(dirname "$0")/usage.sh" "$@"
cd "$(dirname "$0")/.."
say() { echo "run: $*"; }

# The display: Wine's windows need an X server (Xwayland under Wayland).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  say "no display (DISPLAY is not set): the window cannot open" >&2
  say "  on a machine without a screen, run it on a virtual one: xvfb-run -a bash tools/run.sh" >&2
  say "  (Debian's xvfb); from another machine, log in with ssh -X" >&2
  exit 1
fi
if [[ "${DISPLAY:-}" =~ ^:([0-9]+)(\.[0-9]+)?$ ]] && [ ! -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
  say "no X server answers on the display $DISPLAY: the window cannot open" >&2
  say "  start one, or run it on a virtual one: xvfb-run -a bash tools/run.sh" >&2
  exit 1
fi
# A sound device: an ALSA card or a default device of ALSA's configuration, or a PulseAudio or
# PipeWire server that Wine reaches.
if ! grep -qE '^ *[0-9]+ \[' /proc/asound/cards 2>/dev/null &&
   ! grep -qs 'pcm\.!default' "$HOME/.asoundrc" /etc/asound.conf &&
   [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] && [ -z "${PULSE_SERVER:-}" ]; then
  say "no sound device found: the window comes up after four message boxes (OpenError, then"
  say "  PrepareError three times); click OK on each. It stays silent, and scores do not advance."
  say "  For a device that takes 192 kHz (or a silent one, where there is no sound card), see"
  say "  \"Four message boxes at start\" in the guide's troubleshooting (doc/troubleshooting.md)."
fi

log=build/run.log
mkdir -p build recordings
: > "$log"
bash tools/setup.sh run
jobs=$(nproc 2>/dev/null || echo 2)
say "building dorvane.exe (the windows preset, build/windows) and dorvane-render (the native preset)"
if ! { cmake --preset windows && cmake --build --preset windows -j "$jobs" --target dorvane &&
       cmake --preset native && cmake --build --preset native -j "$jobs" --target dorvane-render; } >>"$log" 2>&1; then
  tail -n 20 "$log" >&2
  say "the build failed; its whole output is in $log" >&2
  exit 1
fi

say "the renderer: build/native/render/dorvane-render (dorvane-render --help; the guide's doc/render.md)"
say "starting the window \"Dorvane\" under Wine (LC_ALL=ja_JP.UTF-8, for the Japanese labels)"
say "recordings (the record box, while a score plays) go to $(pwd)/recordings"
say "the guide: doc/guide.md; close the window to end"
trap 'say "Wine'"'"'s and ALSA'"'"'s messages are in $log"' EXIT
trap 'exit 130' INT TERM HUP
DORVANE_EXE=build/windows/app/dorvane.exe sh cmake/packaging/dorvane-launcher.sh recordings >>"$log" 2>&1
