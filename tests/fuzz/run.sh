#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each over its seed corpus plus
# SECONDS seconds of fuzzing (default 30). Any crash, leak or sanitizer
# report fails the run; the input that caused it is kept in build-fuzz/artifacts/.
#   tests/fuzz/run.sh [SECONDS]
set -euo pipefail

seconds=${1:-30}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-fuzz
targets=(preferences bookmark png_density png_decode history_name control_line text_document marks_document)

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j6 --target "${targets[@]/#/fuzz_}"

passed=0 failed=0
for name in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  scratch=$build/corpus/$name artifacts=$build/artifacts/$name/
  mkdir -p "$scratch" "$artifacts"
  echo "fuzz_$name: ${seconds}s"
  if timeout $((seconds + 120)) "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts" "$scratch" "$root/tests/fuzz/corpus/$name" \
    >"$build/$name.log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^stat::number_of_executed_units' "$build/$name.log" | sed "s/^/  /" || true
  else
    failed=$((failed + 1))
    echo "FAIL: fuzz_$name (log: $build/$name.log)" >&2
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$build/$name.log" | head -20 >&2 || true
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
