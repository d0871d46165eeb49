#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a while.
#   scripts/fuzz.sh [seconds-per-target]   (default 60)
# Seeds come from each module's tests/data/fuzz/<target>/; what the fuzzer adds
# to the corpus stays in fuzz-build/corpus/, never in the tree. Exits non-zero
# on the first finding; the crashing input is left in fuzz-build/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B fuzz-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQDM_FUZZ=ON -DQDM_BUILD_TESTS=OFF -DQDM_BUILD_BENCH=OFF >/dev/null
cmake --build fuzz-build -j"$(nproc)"

list=fuzz-build/fuzz_targets.txt
count=0
failed=0
mkdir -p fuzz-build/findings
while read -r exe seeds; do
  [ -n "$exe" ] || continue
  name=$(basename "$exe")
  corpus=fuzz-build/corpus/$name
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="fuzz-build/findings/$name-" -print_final_stats=0 \
        "${dirs[@]}" >"fuzz-build/$name.log" 2>&1; then
    echo "fuzz: $name FOUND A FAULT (see fuzz-build/$name.log and fuzz-build/findings/)"
    tail -n 40 "fuzz-build/$name.log"
    failed=$((failed + 1))
  fi
  count=$((count + 1))
done < "$list"

echo "fuzz: $count targets run, $failed with findings"
[ "$failed" -eq 0 ]
