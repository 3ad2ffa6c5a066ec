#!/usr/bin/env bash
# Builds the logic tests, the programs they run and the fuzz replays with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/, and runs
# them with leak checking on. Any sanitizer report fails the run; the only
# leaks let through are the process-wide caches of fontconfig and pango
# named in scripts/lsan.supp. Arguments are passed to ctest
# (for example -R settings).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

# Full stacks on allocation: the libraries are built without frame pointers,
# and the suppressions name their functions. Set before the build, which runs
# tavo-mkdevice to make the sample device.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Every test program but the host tests (they run the real programs under
# X11, where the sanitizers are not the point), and the fuzz replays.
targets=()
for dir in tests/*/; do
  area=$(basename "$dir")
  case "$area" in support | host) continue ;; esac
  targets+=(--target "test_$area")
done
for source in fuzz/*.cpp; do
  name=$(basename "$source" .cpp)
  [ "$name" = replay_main ] || targets+=(--target "fuzz-$name")
done
cmake --build build-asan -j "$(nproc)" "${targets[@]}"

cd build-asan
"$top/scripts/with-x.sh" ctest --output-on-failure -j "$(nproc)" -E '^host$' "$@"
