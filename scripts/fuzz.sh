#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 300), starting from its
# committed seed corpus in fuzz/corpus/TARGET. New inputs it finds stay in the build folder
# ($PLOTNIX_FUZZ_BUILD, default build/fuzz); an input that breaks a target is saved as
# build/fuzz/artifacts/TARGET-crash-... and the script fails.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (targets: repo_path base64 json_bodies ...)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUN_SECONDS="${1:-300}"
shift $(($# > 0 ? 1 : 0))
BUILD="${PLOTNIX_FUZZ_BUILD:-$ROOT/build/fuzz}"

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing; run scripts/deps.sh" >&2; exit 1; }
cmake -S "$ROOT/fuzz" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD" --parallel 2 >/dev/null

if [ $# -eq 0 ]; then
  set -- $(cd "$ROOT/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')
fi
mkdir -p "$BUILD/artifacts"
for target in "$@"; do
  mkdir -p "$BUILD/corpus/$target"
  echo "fuzz: $target for ${RUN_SECONDS} s"
  # The first folder takes the new inputs; the committed seeds are only read. Only the
  # summary and any failure are shown.
  set +e
  "$BUILD/fuzz_$target" -max_total_time="$RUN_SECONDS" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$target-" \
    "$BUILD/corpus/$target" "$ROOT/fuzz/corpus/$target" 2>&1 |
    grep -E "^(stat::|==|SUMMARY|INFO: seed|artifact_prefix)|check failed|ERROR|Test unit written"
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] || { echo "fuzz: $target failed; see $BUILD/artifacts" >&2; exit 1; }
done
