#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (in build-fuzz/, under
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each of them on
# its seed corpus:
#   scripts/fuzz.sh [SECONDS] [HARNESS...]
# SECONDS per harness (default 300); HARNESS names such as ini_file or
# records (default: all). What a harness finds is kept in
# build-fuzz/fuzz/findings/<harness>/ and the run fails; inputs that reach
# new code are added to build-fuzz/fuzz/corpus/<harness>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PX_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-300}
shift || true

# clang and its sanitizer runtimes come with the tests' packages.
bash "$root/scripts/install-deps.sh" --tests

launcher=(); command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPX_FUZZ=ON -DPX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  ${PX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target fuzz_all

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for program in "$build"/fuzz/fuzz_*; do
    name=$(basename "$program")
    [ -f "$program" ] && [ -x "$program" ] && [ "$name" != fuzz_seeds ] || continue
    harnesses+=("${name#fuzz_}")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Qt's readers and the records look up nothing on a display.
export QT_QPA_PLATFORM=offscreen
failed=()
for name in "${harnesses[@]}"; do
  corpus="$build/fuzz/corpus/$name"
  findings="$build/fuzz/findings/$name"
  mkdir -p "$corpus" "$findings"
  echo "== $name: ${seconds}s"
  if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" 2>"$findings/log.txt"; then
    tail -40 "$findings/log.txt" >&2
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$findings/log.txt" | sed "s/^/   /" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $build/fuzz/findings/)" >&2
  exit 1
fi
echo "Fuzzing: no fault in ${harnesses[*]}"
