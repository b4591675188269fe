#!/usr/bin/env bash
# The main command: installs what is missing, builds, and starts the mouse
# software on the user's display. Without a real mouse configured it first
# starts the mouse emulator on a folder of the user's own and waits until it
# serves. Tuner then starts Sentry, which stays in the tray; the command ends
# when both have ended, and stopping it (Ctrl-C, a TERM or HUP signal) stops
# what it started: Tuner, the Sentry that Tuner started from this build, and
# the emulator, in that order, so the mouse hears the programs' last words.
# It builds in build/ (PX_BUILD_DIR moves it), a folder of its own: the test
# command builds in another, so neither rebuilds the other's programs, nor
# replaces the binaries under a running Tuner.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PX_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
# The programs only, and a newer compiler's warning does not keep the user
# from them: both said on every configure, whatever the folder held before.
cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DPX_WERROR=OFF ${PX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"

bin="$build/bin"
tuner_pid=""
tuner_started=""
emulator_pid=""

# The Sentry of this build that runs for this user (Tuner starts it by its
# full path, without arguments), leaving out one that already ran before this
# command started Tuner: Tuner only brings that one forward, so it is not
# ours to wait for or to stop.
sentry_before=""
sentry_pids() {
  local pid
  for pid in $(pgrep -u "$(id -u)" -x -f "$bin/Sentry" || true); do
    case " $sentry_before " in *" $pid "*) ;; *) echo "$pid" ;; esac
  done
}

stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  # Give it a moment to end on its own, then make sure.
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
  trap - EXIT INT TERM HUP
  stop "$tuner_pid"
  if [ -n "$tuner_started" ]; then
    for pid in $(sentry_pids); do stop "$pid"; done
  fi
  stop "$emulator_pid"
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [ -z "${PX740_REAL_MOUSE:-}" ] && [ -x "$bin/px740-emulator" ]; then
  export PX740_EMULATION=${PX740_EMULATION:-${XDG_DATA_HOME:-$HOME/.local/share}/px740/emulator}
  mkdir -p "$PX740_EMULATION"
  if "$bin/px740-emulator" --control "$PX740_EMULATION" status 2>/dev/null | grep -q '^ok'; then
    # An emulator already serves this folder (another session of ours): use it
    # and leave it running.
    echo "Emulated mouse already running in $PX740_EMULATION"
  else
    ready="$PX740_EMULATION/.ready-$$"
    rm -f "$ready"
    # In a session of its own, out of the terminal's process group: Ctrl-C
    # there does not reach it, and it ends last, when this command stops it.
    setsid "$bin/px740-emulator" "$PX740_EMULATION" >"$ready" &
    emulator_pid=$!
    # Tuner looks for the mouse once, at its start: the emulator must serve first.
    for _ in $(seq 100); do
      grep -qx ready "$ready" 2>/dev/null && break
      kill -0 "$emulator_pid" 2>/dev/null || break
      sleep 0.1
    done
    if ! grep -qx ready "$ready" 2>/dev/null; then
      rm -f "$ready"
      echo "The mouse emulator did not start." >&2
      exit 1
    fi
    rm -f "$ready"
    echo "Emulated mouse running in $PX740_EMULATION"
  fi
fi

if [ ! -x "$bin/Tuner" ]; then
  echo "Built into $bin."
  exit 0
fi

sentry_before=$(sentry_pids | tr '\n' ' ')
# In the background, so that a signal to this command is acted on at once,
# and in a session of its own, which the Sentry it starts shares: Ctrl-C
# signals the terminal's whole process group, and would end Tuner, Sentry
# and the emulator at once; this command stops them one after the other.
setsid "$bin/Tuner" &
tuner_pid=$!
tuner_started=1
wait "$tuner_pid" || true
tuner_pid=""
# Tuner hands over to Sentry, which keeps running in the tray (and needs the
# emulator) until its user ends it.
while [ -n "$(sentry_pids)" ]; do sleep 1; done
