#!/usr/bin/env bash
# Set up, configure, build and run every test.
#   scripts/test.sh              the normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-sanitize/
#   scripts/test.sh --tsan       ThreadSanitizer build in build-tsan/: the test
#                                programs, any reported race fails its test
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
extra=()
ctest_extra=()
case "${1:-}" in
  --sanitize)
    build_dir=build-sanitize
    extra+=(-DQDM_SANITIZE=ON -DQDM_BUILD_BENCH=OFF)
    ;;
  --tsan)
    build_dir=build-tsan
    extra+=(-DQDM_TSAN=ON -DQDM_BUILD_BENCH=OFF)
    # The layer check is a script with nothing to race. The two crash-report
    # tests count the threads of the crashed process in its dump, and under
    # ThreadSanitizer the process also holds the sanitizer's own threads. The
    # file system's shutdown test needs reads still queued when it stops, and
    # under the sanitizer's slow copies the reader drains them first.
    ctest_extra+=(-E '^(layer_check.*|ApCrashReport\.FaultsAssertionsAndTheAllocatorsStopEndInAReport|ApCrashReport\.ASecondFaultingThreadWaitsAndTheReportNamesTheFirst|fioFileSystemOs\.ReadsStillQueuedAtShutdownAreCancelledAsFailures)$')
    # A report makes the program exit with 66, which fails its test.
    export TSAN_OPTIONS="second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
    ;;
  "") ;;
  *)
    echo "usage: scripts/test.sh [--sanitize | --tsan]" >&2
    exit 2
    ;;
esac

bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B "$build_dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$build_dir" -j"$jobs"
cd "$build_dir"
ctest --output-on-failure -j"$jobs" "${ctest_extra[@]}"
