#!/usr/bin/env bash
# The built-in guide written into a pipe: quire (the image decoded, as plain
# text) against less writing the same text from a file, in the same run, as
# many runs of each alternating; reports the mean time of each and the ratio.
# Usage: bench/plain_text_vs_less.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/dev}
runs=${2:-200}
command -v less >/dev/null || { echo "less is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/quire" </dev/null >"$work/guide.txt"
export LESS= LESSOPEN= LESSCLOSE=

quire_ns=0
less_ns=0
for _ in $(seq 1 "$runs"); do
  t0=$(date +%s%N)
  "$build/quire" </dev/null | cat >/dev/null
  t1=$(date +%s%N)
  less "$work/guide.txt" </dev/null | cat >/dev/null
  t2=$(date +%s%N)
  quire_ns=$((quire_ns + t1 - t0))
  less_ns=$((less_ns + t2 - t1))
done
printf 'guide: %d lines, %d bytes; %d runs each\n' "$(wc -l <"$work/guide.txt")" \
  "$(wc -c <"$work/guide.txt")" "$runs"
awk -v q="$quire_ns" -v l="$less_ns" -v n="$runs" 'BEGIN {
  printf "quire into a pipe: %.2f ms\nless  into a pipe: %.2f ms\nratio quire/less:  %.2f\n",
         q / n / 1e6, l / n / 1e6, q / l }'
