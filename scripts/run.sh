#!/usr/bin/env bash
# The main command: installs what is missing, builds, and starts the mouse
# software on the user's display. Without a real mouse configured it first
# starts the mouse emulator on a folder of the user's own, and stops it again
# when the programs end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PX_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja ${PX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"

bin="$build/bin"
started=()
cleanup() { for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

if [ -z "${PX740_REAL_MOUSE:-}" ] && [ -x "$bin/px740-emulator" ]; then
  export PX740_EMULATION=${PX740_EMULATION:-${XDG_DATA_HOME:-$HOME/.local/share}/px740/emulator}
  mkdir -p "$PX740_EMULATION"
  "$bin/px740-emulator" "$PX740_EMULATION" &
  started+=($!)
  echo "Emulated mouse running in $PX740_EMULATION"
fi

if [ -x "$bin/Tuner" ]; then
  "$bin/Tuner"
  # Tuner hands over to Sentry, which keeps running in the tray.
  while pgrep -u "$(id -u)" -x Sentry >/dev/null; do sleep 1; done
else
  echo "Built into $bin."
fi
