#!/usr/bin/env bash
# The build refuses an include or a link against the layering: a small tree
# of parts (fixture/) builds as it is, and with each wrong include or link
# added the configure or the build stops, saying where.
#   layering-test.sh <cmake> <generator> <c++ compiler> <work folder>
set -uo pipefail
cmake=$1 generator=$2 compiler=$3 work=$4
fixture=$(cd "$(dirname "$0")/fixture" && pwd)
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

build() { # <case>: configures and builds the fixture with it, the log in <work>/<case>.log
  local folder=$work/$1
  "$cmake" -S "$fixture" -B "$folder" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DPX_FIXTURE_CASE="$1" >"$folder.log" 2>&1 && "$cmake" --build "$folder" >>"$folder.log" 2>&1
}

build right || { cat "$work/right.log" >&2; fail "the tree of right includes and links does not build"; }
echo "right includes and links: built"

# Each case: what is wrong, and the line of the log that refuses it (an
# extended regular expression). The log is joined into one line first:
# CMake wraps its messages.
cases=(
  "reach_up|low/reaches_up.cpp, which includes high/high.h of a part low/ does not link|low/reaches_up\.cpp.*high/high\.h: No such file or directory"
  "relative|low/reaches_up_relative.cpp, which includes \"../high/high.h\"|low/reaches_up_relative\.cpp: #include \"\.\./high/high\.h\""
  "beside|pair/b_beside.cpp, which includes \"a.h\" of the other part of its folder|pair/b_beside\.cpp: #include \"a\.h\""
  "later|low/ linking top/, a part made after it|fixture_low links fixture_top, a part made after it"
  "cycle|low/ linking high/, which links low/|fixture_low links fixture_high, a part made after it"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name what refusal <<<"$entry"
  if build "$name"; then
    fail "the build accepted $what"
  fi
  tr '\n' ' ' <"$work/$name.log" | sed 's/  */ /g' | grep -E "$refusal" >/dev/null ||
    { cat "$work/$name.log" >&2; fail "the build failed, but did not refuse $what"; }
  echo "$name: refused ($what)"
done
