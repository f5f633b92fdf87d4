#!/usr/bin/env bash
# Times dorvane-render on a 600-second score (28799 steps of 16-note chords, every voice sounding)
# and prints the speed as a multiple of real time, for the plain case and for every key of both
# modulator keyboards switched on.
#   bench/score_bench.sh BUILD_DIR          e.g. build/native, or build/windows (run under Wine)
set -euo pipefail
build=${1:?usage: bench/score_bench.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
tool=$build/render/dorvane-render
runner=()
if [ -x "$tool.exe" ] || [ -f "$tool.exe" ]; then
  tool=$tool.exe
  runner=(wine)
  # shellcheck source=../tools/wine-env.sh
  source "$here/tools/wine-env.sh"
  wine_env_start
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-score.XXXXXX")
trap 'rm -rf "$work"; [ ${#runner[@]} -eq 0 ] || wine_env_stop' EXIT

# 299 whole-note chords (96 steps each) and a final run of shorter ones: 28799 steps, 599.98 s.
chord() {
  local length=$1 notes="c e g b > d f a < c+ d+ f+ g+ a+ > c e g b"
  printf '['
  local n
  for n in $notes; do
    case $n in
      '<' | '>') printf '%s' "$n" ;;
      *) printf '%s%s' "$n" "$length" ;;
    esac
  done
  printf ']<\n'
}
{
  printf 't120o3'
  for _ in $(seq 299); do chord 1; done
  for length in 2 4 8 16 32 64 64; do chord "$length"; done
} > "$work/score.txt"

keys=$(seq -s, 9 96)
run() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "${runner[@]}" "$tool" --seed 1 -o "$work/out.wav" "$@" "$work/score.txt" >/dev/null
  end=$(date +%s.%N)
  awk -v n="$name" -v s="$start" -v e="$end" 'BEGIN { t = e - s; printf "%-44s %8.2f s %8.1f x_realtime\n", n, t, 599.98 / t }'
  rm -f "$work/out.wav"
}
run "Score600s_16Voices/Sine"
run "Score600s_16Voices_176Keys/Sine" --fm-keys "$keys" --am-keys "$keys" --fm-depth 100 --am-depth 100
run "Score600s_16Voices_176Keys/Noise" --wave noise --fm-wave noise --am-wave noise --fm-keys "$keys" \
  --am-keys "$keys" --fm-depth 100 --am-depth 100
