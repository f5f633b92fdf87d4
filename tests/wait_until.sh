# Sourced by the test scripts. wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.05 s until
# it succeeds; after SECONDS it fails, naming WHAT. Every wait for another process (its window,
# the X focus, the sound it plays) is one of these, never a pause of a guessed length.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "timed out after $seconds s waiting for $what" >&2
      return 1
    fi
    sleep 0.05
  done
}
