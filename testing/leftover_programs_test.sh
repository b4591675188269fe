#!/usr/bin/env bash
# The run's last test ends only what the tests started. A build folder of
# this test's own, whose program folder holds the emulator and a Tuner (a
# stand-in that only waits): the user runs both from there as the main
# command does, without the tests' marker, and a test of that folder's run
# has started one more emulator, which carries it. The check names and ends
# the test's emulator and fails; the user's two keep running, and once only
# they are left the check passes.
#   leftover_programs_test.sh <leftover_programs.sh> <program folder>
set -uo pipefail
check=$1
programs=$2

build=$(mktemp -d "${TMPDIR:-/tmp}/px740-leftover-XXXXXX")
pids=()
cleanup() {
  [[ ${#pids[@]} -gt 0 ]] && kill -KILL "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$build"
}
trap cleanup EXIT

failed=0
fail() { echo "FAILED: $*"; failed=1; }
alive() { [[ -d /proc/$1 ]] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }

mkdir -p "$build/bin"
cp "$programs/px740-emulator" "$build/bin/"
cp "$(command -v sleep)" "$build/bin/Tuner"

# Starts the emulator of the folder on a folder of its own (with the
# environment given first) and waits for its "ready" line; its pid in
# `started`.
start_emulator() {
  local name=$1
  shift
  mkdir -m 0700 "$build/$name"
  env "$@" "$build/bin/px740-emulator" "$build/$name" >"$build/$name.out" 2>&1 &
  started=$!
  pids+=("$started")
  for _ in $(seq 400); do
    grep -qx ready "$build/$name.out" && return 0
    alive "$started" || break
    sleep 0.05
  done
  echo "the emulator on $name did not start:" >&2
  cat "$build/$name.out" >&2
  exit 1
}

start_emulator user-emulation -u PX_TEST_RUN
user_emulator=$started
env -u PX_TEST_RUN "$build/bin/Tuner" infinity &
user_tuner=$!
pids+=("$user_tuner")
start_emulator test-emulation PX_TEST_RUN="$build"
test_emulator=$started

out=$(bash "$check" "$build")
rc=$?
echo "$out"
[[ $rc -eq 1 ]] || fail "the check passed with the test's emulator running (exit $rc)"
grep -qE "^  $test_emulator " <<<"$out" || fail "the check did not name the test's emulator ($test_emulator)"
for pid in "$user_emulator" "$user_tuner"; do
  grep -qE "^  $pid " <<<"$out" && fail "the check named the user's program $pid"
done
alive "$test_emulator" && fail "the test's emulator still runs"

out=$(bash "$check" "$build")
rc=$?
[[ $rc -eq 0 && -z "$out" ]] || fail "with only the user's programs left the check says (exit $rc): $out"

alive "$user_emulator" || fail "the user's emulator was ended"
alive "$user_tuner" || fail "the user's Tuner was ended"
grep -q '^ok' <<<"$("$build/bin/px740-emulator" --control "$build/user-emulation" status 2>&1)" ||
  fail "the user's emulator no longer serves"
exit "$failed"
