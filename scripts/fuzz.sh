#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a while.
#   scripts/fuzz.sh [seconds-per-target]   (default 60)
# Targets run several at a time (QDM_FUZZ_JOBS, default 4), each for the full
# time. Seeds come from each module's tests/data/fuzz/<target>/; what the
# fuzzer adds to the corpus stays in fuzz-build/corpus/, never in the tree.
# Exits non-zero when any target finds a fault; the input is left in
# fuzz-build/findings/ and the target's log in fuzz-build/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${QDM_FUZZ_JOBS:-4}

bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B fuzz-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQDM_FUZZ=ON -DQDM_BUILD_TESTS=OFF -DQDM_BUILD_BENCH=OFF >/dev/null
cmake --build fuzz-build -j"$(nproc)"

list=fuzz-build/fuzz_targets.txt
mkdir -p fuzz-build/findings fuzz-build/status
rm -f fuzz-build/status/*

# One target: its own corpus first (new inputs are written there), then the seeds.
run_target() {
  local exe=$1 seeds=$2 name corpus
  name=$(basename "$exe")
  corpus=fuzz-build/corpus/$name
  mkdir -p "$corpus"
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="fuzz-build/findings/$name-" -print_final_stats=1 \
       "${dirs[@]}" </dev/null >"fuzz-build/$name.log" 2>&1; then
    echo ok >"fuzz-build/status/$name"
  else
    echo failed >"fuzz-build/status/$name"
  fi
}

count=0
while read -r exe seeds; do
  [ -n "$exe" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzz: $(basename "$exe") for ${seconds}s"
  run_target "$exe" "$seeds" &
  count=$((count + 1))
done <"$list"
wait

failed=0
for f in fuzz-build/status/*; do
  [ -e "$f" ] || continue
  name=$(basename "$f")
  if [ "$(cat "$f")" != ok ]; then
    echo "fuzz: $name FOUND A FAULT (see fuzz-build/$name.log and fuzz-build/findings/)"
    tail -n 40 "fuzz-build/$name.log"
    failed=$((failed + 1))
  fi
done
ran=$(ls fuzz-build/status | wc -l)
echo "fuzz: $count targets started, $ran finished, $failed with findings"
[ "$failed" -eq 0 ] && [ "$ran" -eq "$count" ]
