#!/usr/bin/env bash
# The README's two commands each build in a folder of their own, whatever ran
# before: the main command the programs alone, without warnings as errors,
# and with nothing installed or made for the tests; the test command the
# tests with warnings as errors, with the test packages and the kernel
# road's cache. Run in a copy of the commands, with stand-ins that note how
# they were called: install-deps.sh, prepare-cache.sh, cmake and ctest.
#   commands-test.sh <source folder>
set -uo pipefail
source=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/px740-commands-XXXXXX")
trap 'rm -rf "$work"' EXIT

root=$work/checkout
calls=$work/calls
mkdir -p "$root/scripts" "$root/kernel_road" "$work/tools"
cp "$source/scripts/run.sh" "$source/scripts/test.sh" "$root/scripts/"
stand_in() {  # <file> <name it notes>
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$2" "$calls" >"$1"
  chmod +x "$1"
}
stand_in "$root/scripts/install-deps.sh" install-deps
stand_in "$root/kernel_road/prepare-cache.sh" prepare-cache
stand_in "$work/tools/cmake" cmake
stand_in "$work/tools/ctest" ctest
export PATH="$work/tools:$PATH"
unset PX_BUILD_DIR PX_CMAKE_ARGS

failed=0
# Runs one command after the other steps; its calls in `said`.
run() {
  : >"$calls"
  env "$@" >/dev/null 2>&1 || { echo "FAILED: $* ended with $?"; failed=1; }
  said=$(cat "$calls")
}
expect() {  # <what> <pattern the calls must hold (a line, grep -E)>
  grep -qxE -- "$2" <<<"$said" || { printf 'FAILED: %s; the calls were:\n%s\n' "$1" "$said"; failed=1; }
}
refuse() {
  grep -qxE -- "$2" <<<"$said" && { printf 'FAILED: %s; the calls were:\n%s\n' "$1" "$said"; failed=1; }
  return 0
}

main="bash $root/scripts/run.sh"
tests="bash $root/scripts/test.sh"
# Each twice, and each after the other: the folders and options stay.
for round in 1 2; do
  run $tests -R Something
  expect "the test command installs what the tests need" "install-deps --tests"
  expect "the test command makes the kernel road's cache" "prepare-cache.*"
  expect "the test command configures build-test/ with the tests and warnings as errors" \
    "cmake -S $root -B $root/build-test -G Ninja -DBUILD_TESTING=ON -DPX_WERROR=ON"
  expect "the test command builds build-test/" "cmake --build $root/build-test"
  expect "the test command runs the tests of build-test/" "ctest --test-dir $root/build-test .* -R Something"
  refuse "the test command touches build/" ".* $root/build( .*)?"

  run $main
  expect "the main command installs what the programs need" "install-deps "
  refuse "the main command makes the kernel road's cache" "prepare-cache.*"
  expect "the main command configures build/ without the tests and without warnings as errors" \
    "cmake -S $root -B $root/build -G Ninja -DBUILD_TESTING=OFF -DPX_WERROR=OFF"
  expect "the main command builds build/" "cmake --build $root/build"
  refuse "the main command touches build-test/" ".* $root/build-test( .*)?"
done

# PX_BUILD_DIR moves the folder of the command it is given to.
run PX_BUILD_DIR="$work/elsewhere" $main
expect "PX_BUILD_DIR moves the main command's folder" "cmake --build $work/elsewhere"
run PX_BUILD_DIR="$work/elsewhere-tests" $tests
expect "PX_BUILD_DIR moves the test command's folder" "cmake --build $work/elsewhere-tests"
exit "$failed"
