# Sourced by the package tests, inside a session of tools/wine-env.sh.
# expect_window DIR COMMAND...: starts COMMAND, waits for the "Dorvane" window, checks that
# dorvane.exe runs in DIR (where its recordings go) with the Japanese locale of its labels, closes
# the window with Alt+F4 and checks that the command ends with code 0. With EXPECT_ARGUMENT set,
# dorvane.exe must have been given it as its one argument. Every wait is bounded.

source "$(dirname "${BASH_SOURCE[0]}")/../wait_until.sh"

# The pid of this prefix's dorvane.exe, or nothing.
dorvane_pid() {
  local p
  for p in /proc/[0-9]*; do
    if tr '\0' '\n' 2>/dev/null <"$p/cmdline" | head -n 1 | grep -q 'dorvane\.exe$' &&
       tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "${p#/proc/}"
      return
    fi
  done
}

expect_window() {
  local dir=$1
  shift
  if [ -n "$(xdotool search --name '^Dorvane$' 2>/dev/null || true)" ]; then
    echo "a Dorvane window is already on the display" >&2
    return 1
  fi
  timeout 60 "$@" &
  local pid=$! window=
  window_shown() {
    window=$(xdotool search --name '^Dorvane$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || ! kill -0 "$pid" 2>/dev/null
  }
  wait_until 60 "the Dorvane window" window_shown || true
  if [ -z "$window" ]; then
    echo "no Dorvane window appeared after: $*" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  echo "window $window appeared after: $*"

  local exe_pid cwd
  exe_pid=$(dorvane_pid)
  cwd=$( [ -n "$exe_pid" ] && readlink "/proc/$exe_pid/cwd" || true)
  local fault=
  if [ "$cwd" != "$(readlink -f "$dir")" ]; then
    fault="dorvane.exe runs in '${cwd}', not in $dir"
  elif ! tr '\0' '\n' 2>/dev/null <"/proc/$exe_pid/environ" | grep -qxF LC_ALL=ja_JP.UTF-8; then
    fault="dorvane.exe runs without LC_ALL=ja_JP.UTF-8"
  elif [ -n "${EXPECT_ARGUMENT:-}" ] &&
       [ "$(tr '\0' '\n' 2>/dev/null <"/proc/$exe_pid/cmdline" | sed -n 2p)" != "$EXPECT_ARGUMENT" ]; then
    fault="dorvane.exe was given '$(tr '\0' ' ' <"/proc/$exe_pid/cmdline")', not $EXPECT_ARGUMENT"
  fi
  if [ -n "$fault" ]; then
    echo "$fault" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi

  # The keys go to the window with the X focus; Wine reads the focus change before them.
  focused() {
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$window" ] && return 0
    xdotool windowfocus "$window" 2>/dev/null || true
    return 1
  }
  wait_until 10 "the X focus on the window" focused || true
  xdotool key alt+F4
  # Once more if the window is still there, in case the keys came before it was active.
  ended() { ! kill -0 "$pid" 2>/dev/null; }
  if ! wait_until 10 "the command to end" ended; then
    wait_until 10 "the X focus on the window" focused || true
    xdotool key alt+F4 || true
  fi
  local status=0
  wait "$pid" || status=$?
  echo "exit code: $status"
  [ "$status" -eq 0 ]
}
