#!/usr/bin/env bash
# Set up, build and run the game executable as a headless dedicated server on
# its embedded default configuration, printing its log.
#   scripts/run.sh                        run until Ctrl+C (SIGINT) or SIGTERM
#   scripts/run.sh --frames N             stop by itself after N frames
#   scripts/run.sh --seconds S            stop by itself after S seconds
#   scripts/run.sh [--frames N] -- ARGS   ARGS go to the executable as they are
# Every argument is passed to the executable (the two limits are options of
# the executable itself). The run happens in build/run/, and the per-user
# folder (sandbox, logs) is build/run/user unless XDG_DATA_HOME is set.
set -euo pipefail
cd "$(dirname "$0")/.."

args=()
for a in "$@"; do
  [[ "$a" == "--" ]] && continue
  args+=("$a")
done

bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target qdm

run_dir="$PWD/build/run"
mkdir -p "$run_dir"
export XDG_DATA_HOME="${XDG_DATA_HOME:-$run_dir/user}"
cd "$run_dir"
# exec: the server gets SIGINT / SIGTERM itself and its exit code is ours.
exec "$OLDPWD/build/code/qdm/qdm" -dedicated ${args[@]+"${args[@]}"}
