#!/usr/bin/env bash
# The include check refuses what runs up the layers and lets the rest pass:
# one small tree per case, the include on line 3 of one file, and a copy of
# the real src/ with an upward include put into one console file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../../tools/check-includes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# case FILE INCLUDE-LINE WANT: WANT is "ok" or "refused".
case_() {
  local file=$1 include=$2 want=$3 tree out code=0
  tree=$(mktemp -d "$work/tree.XXXXXX")
  mkdir -p "$tree/src/$(dirname "$file")"
  printf '// A fixture file.\n#include <vector>\n%s\nint x;\n' "$include" >"$tree/src/$file"
  out=$(cd "$tree" && bash "$check" src 2>&1) || code=$?
  if [ "$want" = ok ]; then
    [ "$code" = 0 ] || fail "$file with $include: refused ($code): $out"
  elif [ "$code" != 1 ]; then
    fail "$file with $include: exit code $code, not 1: $out"
  elif ! grep -qF "src/$file:3: " <<<"$out"; then
    fail "$file with $include: the message does not name src/$file:3: $out"
  fi
}

# Up, sideways, and the terminal back end anywhere but main().
case_ console/adapter.cpp          '#include "viewer/reader.h"'               refused
case_ console/adapter.h            '  #  include "reader/program.h"'          refused
case_ search/find.cpp              '#include "output/range.h"'                refused
case_ output/range.cpp             '#include "search/find.h"'                 refused
case_ viewer/pane.cpp              '#include "platform/terminal/presenter.h"' refused
case_ reader/program.cpp           '#include "platform/terminal/presenter.h"' refused
case_ platform/pc.cpp              '#include "platform/terminal/presenter.h"' refused
case_ platform/pc.cpp              '#include "console/console.h"'             refused
case_ store/manuscript.cpp         '#include "bind/image_writer.h"'           refused
case_ store/manuscript.cpp         '#include "viewer/pane.h"'                 refused
case_ import/markdown.cpp          '#include "viewer/pane.h"'                 refused
case_ bind/build.cpp               '#include "import/document.h"'             refused
case_ base/text.cpp                '#include "store/manuscript.h"'            refused
case_ console/keyboard.cpp         '#include "store/manuscript.h"'            refused
# A folder that is no layer, or an include of one.
case_ widgets/box.cpp              '#include "base/text.h"'                   refused
case_ viewer/pane.cpp              '#include "widgets/box.h"'                 refused
# Down, directly or through other layers; the own folder; not an include.
case_ reader/program.cpp           '#include "console/keyboard.h"'            ok
case_ reader/program.cpp           '#include "search/find.h"'                 ok
case_ reader/program.cpp           '#include "store/manuscript.h"'            ok
case_ output/range.cpp             '#include "store/manuscript.h"'            ok
case_ viewer/pane.cpp              '#include "platform/pc.h"'                 ok
case_ app/quire_main.cpp           '#include "platform/terminal/presenter.h"' ok
case_ app/quire_main.cpp           '#include "reader/program.h"'              ok
case_ platform/terminal/caps.cpp   '#include "platform/pc.h"'                 ok
case_ platform/terminal/caps.cpp   '#include "platform/terminal/presenter.h"' ok
case_ import/markdown.cpp          '#include "store/manuscript.h"'            ok
case_ console/keyboard.cpp         '#include "keyboard.h"'                    ok
case_ console/keyboard.cpp         '// #include "viewer/reader.h"'            ok

# The real tree with one upward include added is refused, by file and line.
cp -r "$here/../../src" "$work/real"
victim=$(cd "$work/real" && find console -name '*.cpp' | LC_ALL=C sort | head -1)
sed -i '1a #include "viewer/reader.h"' "$work/real/$victim"
code=0
out=$(bash "$check" "$work/real" 2>&1) || code=$?
[ "$code" = 1 ] || fail "the patched copy of src/: exit code $code, not 1"
grep -qF "$work/real/$victim:2: console may not include viewer/reader.h" <<<"$out" ||
  fail "the patched copy of src/: '$out' does not name $victim:2"

if [ "$failures" -gt 0 ]; then echo "$failures case(s) failed"; exit 1; fi
echo "all cases passed"
