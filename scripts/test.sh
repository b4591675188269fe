#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs
# every test. Extra arguments go to ctest (e.g. -L unit, -R Registry).
# It builds in build-test/ (PX_BUILD_DIR moves it), apart from the main
# command's build/: running one after the other rebuilds neither, and the
# programs a user runs from build/bin are not the tests'.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PX_BUILD_DIR:-$root/build-test}

bash "$root/scripts/install-deps.sh" --tests
# The kernel road's cache (Debian's kernel package, unpacked, and its
# initramfs), made once outside the tree; nothing to do when it is there.
bash "$root/kernel_road/prepare-cache.sh" >/dev/null
# With the tests, and warnings as errors.
cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=ON -DPX_WERROR=ON ${PX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(nproc)" "$@"
