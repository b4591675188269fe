#!/usr/bin/env bash
# Ctrl+C on the main command: the terminal signals the command's whole
# process group, and the command still stops Tuner, then Sentry, then the
# emulated mouse, so the mouse hears the programs' last words. Run in a copy
# of the command whose build is done by stand-ins (install-deps.sh, cmake):
# the emulator is the build's own, Tuner a stand-in that ends on INT or
# TERM as Tuner does and starts Sentry in a session of its own as Tuner
# does, Sentry a stand-in that ends on TERM.
#   run-stop-test.sh <source folder> <program folder>
set -uo pipefail
source=$1
programs=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/px740-run-stop-XXXXXX")
run_pid=
declare -A pids=()
cleanup() {
  [[ -n "$run_pid" ]] && kill -KILL -- "-$run_pid" 2>/dev/null
  for pid in "${pids[@]}"; do [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

root=$work/checkout
bin=$work/build/bin
mkdir -p "$root/scripts" "$work/tools" "$bin" "$work/home"
cp "$source/scripts/run.sh" "$root/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/tools/cmake"
chmod +x "$work/tools/cmake"
cp "$programs/px740-emulator" "$bin/"
# Sentry: run.sh knows it by its command line, the program's path alone.
cp "$(command -v cat)" "$bin/Sentry"
mkfifo "$work/sentry-input"
exec 7<>"$work/sentry-input"
cat >"$bin/Tuner" <<EOF
#!/usr/bin/env bash
echo \$\$ >"$work/tuner.pid"
setsid "$bin/Sentry" <"$work/sentry-input" >/dev/null &
exec perl -e '\$SIG{INT} = \$SIG{TERM} = sub { exit 0 }; sleep 1 while 1'
EOF
chmod +x "$bin/Tuner"

export PATH="$work/tools:$PATH" HOME="$work/home" PX_BUILD_DIR="$work/build" PX740_EMULATION="$work/emulation"
unset PX740_REAL_MOUSE XDG_DATA_HOME PX_CMAKE_ARGS
# As a terminal's shell runs a command: in a process group of its own, and
# with INT acted on (a script's background command would ignore it).
perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' setsid bash "$root/scripts/run.sh" >"$work/run.log" 2>&1 &
run_pid=$!

# The three, once they run; each noted in `order` when it ends.
for _ in $(seq 400); do
  pids[emulator]=$(pgrep -u "$(id -u)" -x -f "$bin/px740-emulator $PX740_EMULATION")
  pids[Tuner]=$(cat "$work/tuner.pid" 2>/dev/null)
  pids[Sentry]=$(pgrep -u "$(id -u)" -x -f "$bin/Sentry")
  [[ -n "${pids[emulator]}" && -n "${pids[Tuner]}" && -n "${pids[Sentry]}" ]] && break
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.05
done
for name in emulator Tuner Sentry; do
  if [[ -z "${pids[$name]}" ]]; then
    echo "FAILED: the $name did not start:"
    cat "$work/run.log"
    exit 1
  fi
done
for name in emulator Tuner Sentry; do
  (tail --pid="${pids[$name]}" -s 0.01 -f /dev/null && echo "$name" >>"$work/order") &
done

kill -INT -- "-$run_pid"
for _ in $(seq 400); do
  [[ -f "$work/order" && $(wc -l <"$work/order") -eq 3 ]] && ! kill -0 "$run_pid" 2>/dev/null && break
  sleep 0.05
done
order=$(paste -sd' ' "$work/order" 2>/dev/null)
if [[ "$order" != "Tuner Sentry emulator" ]]; then
  echo "FAILED: after Ctrl+C the programs ended in the order: ${order:-(none)}"
  cat "$work/run.log"
  exit 1
fi
kill -0 "$run_pid" 2>/dev/null && { echo "FAILED: the command did not end"; exit 1; }
run_pid=
echo "ended in order: $order"
