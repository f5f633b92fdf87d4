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

# shellcheck source=bench/score600.sh
source "$here/bench/score600.sh"
write_score600 "$work/score.txt"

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
