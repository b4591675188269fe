#!/usr/bin/env bash
# The test run's last test: nothing the tests started may outlive them.
# Lists every process carrying this build's test marker (PX_TEST_RUN=<build>,
# which the test main sets and ctest gives the other tests, and which the
# programs they start inherit: the programs under test, Xvfb, trayer,
# dbus-daemon, qemu), names them, ends them and fails. A program without the
# marker is not this run's, even one of this build's program folder: a user
# may run Tuner, Sentry or the emulator from there beside the tests, and
# keeps them. Processes of other build folders are not this run's either.
#   leftover_programs.sh <build folder>
set -uo pipefail
marker="PX_TEST_RUN=$1"

# This script and its callers are not leftovers.
declare -A spared=()
pid=$$
while [[ -n "$pid" && "$pid" != 0 ]]; do
  spared[$pid]=1
  pid=$(awk '/^PPid:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
done

leftovers() {
  grep -lszxF "$marker" /proc/[0-9]*/environ | cut -d/ -f3 | sort -un | while read -r p; do
    [[ -z "${spared[$p]:-}" && -d /proc/$p ]] && echo "$p"
  done
}

mapfile -t found < <(leftovers)
[[ ${#found[@]} -eq 0 ]] && exit 0

echo "Left running after the tests:"
for p in "${found[@]}"; do
  printf '  %s %s (%s)\n' "$p" "$(readlink "/proc/$p/exe" 2>/dev/null)" "$(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"
done
# End them, so that the machine is clean: TERM, then KILL what stays.
kill -TERM "${found[@]}" 2>/dev/null
for _ in $(seq 100); do
  alive=()
  for p in "${found[@]}"; do [[ -d /proc/$p ]] && alive+=("$p"); done
  [[ ${#alive[@]} -eq 0 ]] && break
  # Waits on the processes themselves, a tenth of a second at a time.
  timeout 0.1 tail --pid="${alive[0]}" -f /dev/null 2>/dev/null
done
[[ ${#alive[@]} -gt 0 ]] && kill -KILL "${alive[@]}" 2>/dev/null
exit 1
