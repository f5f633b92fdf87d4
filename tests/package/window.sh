# Sourced by the package tests, inside a session of tools/wine-env.sh.
# expect_window DIR COMMAND...: starts COMMAND, waits for the "Dorvane" window, checks that
# dorvane.exe runs in DIR (where its recordings go) with the Japanese locale of its labels, closes
# the window with Alt+F4 and checks that the command ends with code 0. Every wait is bounded.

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
  local pid=$! window= i
  for i in $(seq 1 300); do
    window=$(xdotool search --name '^Dorvane$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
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
  fi
  if [ -n "$fault" ]; then
    echo "$fault" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi

  sleep 0.5
  xdotool windowfocus "$window" 2>/dev/null || true
  sleep 0.2
  xdotool key alt+F4
  local status=0
  wait "$pid" || status=$?
  echo "exit code: $status"
  [ "$status" -eq 0 ]
}
