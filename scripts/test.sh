#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs
# every test. Extra arguments go to ctest (e.g. -L unit, -R Registry).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PX_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
# With the tests, and warnings as errors.
cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=ON -DPX_WERROR=ON ${PX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(nproc)" "$@"
