# Usage: source tools/wine-env.sh; wine_env_start
# Sourced by the scripts that run Windows programs: a throw-away Wine prefix and HOME, a virtual
# X display, and an ALSA default device that writes everything played to $DORVANE_CAPTURE.
# Call wine_env_start once; wine_env_stop (also run on exit) ends the display and the wineserver.

# Run rather than sourced, it only tells how it is used.
if [ "${BASH_SOURCE[0]-}" = "$0" ]; then
  source "$(dirname "$0")/usage.sh" "$@"
  echo "wine-env.sh is sourced, not run: source tools/wine-env.sh; wine_env_start" >&2
  exit 2
fi

wine_env_start() {
  DORVANE_WINE_TMP=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-wine.XXXXXX")
  export HOME=$DORVANE_WINE_TMP/home
  export WINEPREFIX=$DORVANE_WINE_TMP/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export DORVANE_CAPTURE=$DORVANE_WINE_TMP/capture.raw
  mkdir -p "$HOME"
  cat > "$HOME/.asoundrc" <<ASOUND
pcm.!default { type file; slave.pcm "null"; file "$DORVANE_CAPTURE"; format "raw" }
ASOUND

  # Xvfb takes the first free display number itself (an atomic lock, so that runs started side by
  # side never share one) and writes it to the file once it accepts connections.
  local shown=$DORVANE_WINE_TMP/display
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$shown" >/dev/null 2>&1 &
  DORVANE_XVFB_PID=$!
  trap wine_env_stop EXIT
  local i
  for i in $(seq 1 300); do
    grep -q '^[0-9][0-9]*$' "$shown" 2>/dev/null && break
    if ! kill -0 "$DORVANE_XVFB_PID" 2>/dev/null; then
      echo "Xvfb ended before it showed a display" >&2
      return 1
    fi
    sleep 0.1
  done
  if ! grep -q '^[0-9][0-9]*$' "$shown"; then
    echo "Xvfb showed no display within 30 s" >&2
    return 1
  fi
  export DISPLAY=:$(cat "$shown")
  # Create the prefix, then keep one persistent wineserver and its services for the whole session,
  # started here with their output discarded: a test's own wine process then leaves nothing
  # behind that holds the test's output open after it ends.
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_env_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
  fi
  if [ -n "${DORVANE_XVFB_PID:-}" ]; then
    kill "$DORVANE_XVFB_PID" 2>/dev/null || true
    wait "$DORVANE_XVFB_PID" 2>/dev/null || true
    DORVANE_XVFB_PID=
  fi
  if [ -n "${DORVANE_WINE_TMP:-}" ] && [ -z "${DORVANE_KEEP_TMP:-}" ]; then
    rm -rf "$DORVANE_WINE_TMP"
    DORVANE_WINE_TMP=
  fi
}
