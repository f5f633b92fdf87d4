#!/bin/sh
# dorvane: starts the synthesizer, a Windows program, under Wine with Japanese labels. Recordings
# are written to the current folder, or to FOLDER when one is named (made if missing). A sound
# file (*.json) named too is set on the panel at start-up.
set -e

usage="Usage: dorvane [FOLDER] [SOUND.json]
Starts the Dorvane synthesizer under Wine. Recordings (the record box) are written to FOLDER,
made if it does not exist, or else to the current folder. A sound file SOUND.json sets the panel
at start-up. Wine's prefix is WINEPREFIX, or ~/.wine."

case "${1-}" in
  -h|--help) echo "$usage"; exit 0 ;;
  --) shift ;;
  -*) echo "dorvane: unknown option '$1'" >&2; echo "$usage" >&2; exit 2 ;;
esac
# A sound file by its name, before or after the folder; its path made absolute before the cd.
folder=
sound=
for argument in "$@"; do
  case "$argument" in
    *.json|*.JSON|*.Json)
      if [ -n "$sound" ]; then
        echo "dorvane: more than one sound file given" >&2
        echo "$usage" >&2
        exit 2
      fi
      case "$argument" in
        /*) sound=$argument ;;
        *) sound=$(pwd)/$argument ;;
      esac ;;
    *)
      if [ -n "$folder" ]; then
        echo "dorvane: more than one folder given" >&2
        echo "$usage" >&2
        exit 2
      fi
      folder=$argument ;;
  esac
done

# DORVANE_EXE: another build of the program (tools/run.sh starts the one just built).
exe=${DORVANE_EXE:-$(dirname "$(readlink -f "$0")")/../lib/dorvane/dorvane.exe}
if [ ! -f "$exe" ]; then
  echo "dorvane: $exe is missing" >&2
  exit 1
fi
exe=$(readlink -f "$exe")

if [ -n "$folder" ]; then
  mkdir -p -- "$folder"
  cd -- "$folder"
fi
if [ ! -w . ]; then
  echo "dorvane: warning: $(pwd) is not writable, recordings cannot be saved" >&2
fi

export LC_ALL=ja_JP.UTF-8
export WINEDEBUG="${WINEDEBUG:--all}"
# A new prefix would otherwise offer to download .NET and HTML engines the program never uses.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -n "$sound" ]; then
  exec wine "$exe" "$sound"
fi
exec wine "$exe"
