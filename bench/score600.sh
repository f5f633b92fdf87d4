# shellcheck shell=bash
# The benchmarks' 600-second score, sourced by bench/score_bench.sh and bench/write_bench.sh:
# 299 whole-note chords of 16 notes (96 steps each) and a final run of shorter ones, 28799 steps,
# 599.98 s, every voice sounding.
#   write_score600 FILE
write_score600() {
  local chord_notes="c e g b > d f a < c+ d+ f+ g+ a+ > c e g b"
  chord() {
    local length=$1 n
    printf '['
    for n in $chord_notes; do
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
  } > "$1"
}
