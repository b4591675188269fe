#!/usr/bin/env bash
# The build refuses an include against the layering: a part that includes a
# header of a part it does not link stops the build at that include, and the
# same tree without it builds.
#   layering-test.sh <cmake> <generator> <c++ compiler> <work folder>
set -uo pipefail
cmake=$1 generator=$2 compiler=$3 work=$4
fixture=$(cd "$(dirname "$0")/fixture" && pwd)
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

build() { # <folder> <reach up ON|OFF>
  "$cmake" -S "$fixture" -B "$1" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DPX_FIXTURE_REACH_UP="$2" >"$1.log" 2>&1 || { cat "$1.log" >&2; fail "the fixture does not configure"; }
  "$cmake" --build "$1" >>"$1.log" 2>&1
}

# The right includes only: high/ includes low/, which it links.
build "$work/right" OFF || { cat "$work/right.log" >&2; fail "the tree of right includes does not build"; }
echo "right includes: built"

# low/reaches_up.cpp includes high/high.h; low/ does not link high/.
if build "$work/wrong" ON; then
  fail "the build accepted low/reaches_up.cpp including high/high.h of a part low/ does not link"
fi
grep -E 'low/reaches_up\.cpp.*high/high\.h: No such file or directory' "$work/wrong.log" >/dev/null ||
  { cat "$work/wrong.log" >&2; fail "the build failed, but not at the include of high/high.h in low/reaches_up.cpp"; }
grep -E 'low/reaches_up\.cpp.*high/high\.h' "$work/wrong.log"
echo "wrong include: refused"
