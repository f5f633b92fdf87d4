#!/bin/sh
# dorvane: starts the synthesizer, a Windows program, under Wine with Japanese labels. Recordings
# are written to the current folder, or to FOLDER when one is named (made if missing). A file named
# too is opened as if dropped on the window: a sound file sets the panel, a Standard MIDI File
# fills the score box with its converted score, any other file is read as a score.
set -e

log_dir=${XDG_STATE_HOME:-${HOME:-/nonexistent}/.local/state}/dorvane
log=$log_dir/wine.log

usage="Usage: dorvane [FOLDER] [FILE]
Starts the Dorvane synthesizer under Wine. Recordings (the record box) are written to FOLDER,
made if it does not exist, or else to the current folder. FILE is opened as if dropped on the
window: a sound file (*.json) sets the panel, a MIDI file fills the score box with its score,
any other file is read as a score. An argument is the FILE when it names a file that exists, or
ends in .json, .mid or .midi. Wine's prefix is WINEPREFIX, or ~/.wine. Started from a terminal,
Wine's and ALSA's messages go to $log instead."

case "${1-}" in
  -h|--help) echo "$usage"; exit 0 ;;
  --) shift ;;
  -*) echo "dorvane: unknown option '$1'" >&2; echo "$usage" >&2; exit 2 ;;
esac
# The file, before or after the folder; its path made absolute before the cd.
folder=
file=
for argument in "$@"; do
  is_file=
  case "$argument" in
    *.[jJ][sS][oO][nN]|*.[mM][iI][dD]|*.[mM][iI][dD][iI]) is_file=yes ;;
  esac
  if [ -e "$argument" ] && [ ! -d "$argument" ]; then
    is_file=yes
  fi
  if [ -n "$is_file" ]; then
    if [ -n "$file" ]; then
      echo "dorvane: more than one file given" >&2
      echo "$usage" >&2
      exit 2
    fi
    case "$argument" in
      /*) file=$argument ;;
      *) file=$(pwd)/$argument ;;
    esac
  else
    if [ -n "$folder" ]; then
      echo "dorvane: more than one folder given" >&2
      echo "$usage" >&2
      exit 2
    fi
    folder=$argument
  fi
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
set -- "$exe"
if [ -n "$file" ]; then
  set -- "$exe" "$file"
fi

# On a terminal, Wine and ALSA say a lot at every start that is no concern of the user's: it goes
# to the log, which holds the last start's messages. Elsewhere (a desktop's session log, a caller
# that keeps the output) the messages go where they went.
if [ ! -t 2 ] || ! mkdir -p -- "$log_dir" 2>/dev/null || ! : 2>/dev/null >"$log"; then
  exec wine "$@"
fi
status=0
wine "$@" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  # The program's own words, then where Wine's are.
  grep -a '^Dorvane ' "$log" >&2 || true
  echo "dorvane: the synthesizer ended with status $status; Wine's messages are in $log" >&2
fi
exit "$status"
