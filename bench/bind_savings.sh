#!/usr/bin/env bash
# Compares what two binders save and how long they take, in the same run, on
# prose not written here (the licence texts of base-files) and on the guide:
#   bench/bind_savings.sh OLD_QUIRE_BIND NEW_QUIRE_BIND [RUNS]
# A licence text becomes a source line for line: "{" and "~" written in the
# source's way, a leading "@" doubled, lines cut at 200 bytes. The time is the
# best of RUNS (default 5) builds, the program's start included.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 OLD_QUIRE_BIND NEW_QUIRE_BIND [RUNS]" >&2
  exit 2
fi
old=$1
new=$2
runs=${3:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

as_source() {
  sed -e 's/{/{{/g' -e 's/~/{~}/g' -e 's/^@/@@/' "$1" | cut -b 1-200
}

# Prints "saving% milliseconds" for one binder on one source.
measure() {
  local binder=$1 source=$2 best=0 figures start end ms
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    figures=$("$binder" build "$source" -o "$work/image")
    end=$(date +%s%N)
    ms=$(((end - start) / 1000))
    if ((i == 0 || ms < best)); then best=$ms; fi
  done
  printf '%s %d.%03d\n' "${figures##*saving }" $((best / 1000)) $((best % 1000))
}

printf '%-12s %8s %10s %10s %10s %10s\n' text bytes saving-old saving-new ms-old ms-new
for name in GPL-3 GFDL-1.3 Apache-2.0 guide; do
  if [[ $name == guide ]]; then
    source=$here/manual/guide.qsrc
  else
    [[ -r /usr/share/common-licenses/$name ]] || continue
    source=$work/$name.qsrc
    as_source "/usr/share/common-licenses/$name" >"$source"
  fi
  read -r old_saving old_ms < <(measure "$old" "$source")
  read -r new_saving new_ms < <(measure "$new" "$source")
  printf '%-12s %8d %10s %10s %10s %10s\n' "$name" "$(wc -c <"$source")" "$old_saving" \
    "$new_saving" "$old_ms" "$new_ms"
done
