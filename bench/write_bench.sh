#!/usr/bin/env bash
# Times two builds' dorvane-render writing the 600-second score's WAV file (192000 Hz, 461 MB) to a
# new file, over the file of the run before, and to /dev/null, and prints each median wall time, the
# file's against /dev/null's of the same build, and new against old. Round by round every build and
# target runs once, the order turned round each round, so that all see the machine in the same
# state. The files go to the temporary folder (TMPDIR), whose file system is part of the figure; a
# new file is removed after its run, outside the time.
#   bench/write_bench.sh OLD_BUILD NEW_BUILD [ROUNDS]    e.g. build/native of two checkouts; 7 rounds
set -euo pipefail
old=${1:?usage: bench/write_bench.sh OLD_BUILD NEW_BUILD [ROUNDS]}
new=${2:?usage: bench/write_bench.sh OLD_BUILD NEW_BUILD [ROUNDS]}
rounds=${3:-7}
here=$(cd "$(dirname "$0")/.." && pwd)
for build in "$old" "$new"; do
  [ -x "$build/render/dorvane-render" ] || { echo "no $build/render/dorvane-render" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-write.XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/score600.sh
source "$here/bench/score600.sh"
write_score600 "$work/score.txt"

# One render's wall seconds, appended to $work/SIDE-TARGET.
run() {
  local side=$1 target=$2 build output start end
  build=$old
  [ "$side" = old ] || build=$new
  case $target in
    new) output=$work/new.wav; rm -f "$output" ;;
    over) output=$work/over-$side.wav ;;
    null) output=/dev/null ;;
  esac
  start=$(date +%s.%N)
  "$build/render/dorvane-render" --seed 1 -o "$output" "$work/score.txt"
  end=$(date +%s.%N)
  [ "$target" != new ] || rm -f "$output"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }' >> "$work/$side-$target"
}

# The files to be overwritten exist before the first timed run.
for side in old new; do run "$side" over; done
rm -f "$work"/old-over "$work"/new-over

runs=()
for side in old new; do
  for target in new over null; do runs+=("$side $target"); done
done
for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then order=("${runs[@]}"); else
    order=(); for ((i = ${#runs[@]} - 1; i >= 0; i--)); do order+=("${runs[i]}"); done
  fi
  for each in "${order[@]}"; do
    # shellcheck disable=SC2086
    run $each
  done
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-5s %-20s %9s %12s\n' build target "median s" "/ /dev/null"
declare -A m
for side in old new; do
  for target in new over null; do m[$side-$target]=$(median "$work/$side-$target"); done
  for target in new over null; do
    case $target in new) name="a new file" ;; over) name="over the last file" ;; null) name="/dev/null" ;; esac
    awk -v b="$side" -v n="$name" -v t="${m[$side-$target]}" -v z="${m[$side-null]}" \
      'BEGIN { printf "%-5s %-20s %9.3f %12.3f\n", b, n, t, t / z }'
  done
done
for target in new over null; do
  case $target in new) name="a new file" ;; over) name="over the last file" ;; null) name="/dev/null" ;; esac
  awk -v n="$name" -v o="${m[old-$target]}" -v w="${m[new-$target]}" 'BEGIN { printf "new / old, %-18s %6.3f\n", n, w / o }'
done
echo "($rounds rounds)"
