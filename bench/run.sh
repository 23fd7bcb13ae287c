#!/usr/bin/env bash
# The whole bench, or with "quick" its core in under two minutes, ending with
# one table. Usage: bench/run.sh BUILD_DIR [quick]
# TWO_CORES names the two processors for the runs pinned to two (default 0,1).
set -eu
build=$1
quick=${2:-}
here=$(dirname "$0")
export BENCH_ROWS=$build/bench-rows.tsv
: >"$BENCH_ROWS"
source "$here/table.sh"
two=${TWO_CORES:-0,1}
out=$build/bench-out
mkdir -p "$out"
export BENCH_CACHE=$out

# The encoder alone: wall and processor time of all threads, on every core and on two.
encode_rows() { # label, then the bench's command line
  local label=$1 csv=$out/encode-$RANDOM.csv filter=EncodePhotoDesktop repetitions=5
  shift
  [ "$quick" = quick ] && filter=EncodePhotoDesktop/3840 repetitions=3
  "$@" --benchmark_filter="$filter" --benchmark_out="$csv" --benchmark_out_format=csv \
    --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true
  awk -F, -v label="$label" '$1 ~ /_median"?$/ {
      gsub(/"/, "", $1); split($1, p, "/"); printf "%s\t%.1f\t%.1f\n", p[2] "x" p[3], $3, $4 }' "$csv" |
    while IFS=$'\t' read -r size real cpu; do
      bench_row "encode alone $size photo, $label (ms)" "$real" "" "" ""
      bench_row "  its processor time, all threads (ms)" "$cpu" "" "" ""
    done
}
encode_rows "all cores" "$build/bench/quorvel_bench"
encode_rows "2 cores" taskset -c "$two" "$build/bench/quorvel_bench"

if [ "$quick" = quick ]; then
  # Two cores here for the encoder alone; the whole capture on two is in the full run.
  QUICK=1 bash "$here/fullscreen.sh" "$build/quorvel" 3 3840x2160 photo
  bash "$here/overlay.sh" "$build/quorvel" 3
else
  "$build/bench/quorvel_bench" --benchmark_filter='-EncodePhotoDesktop'
  # Recent Captures, on every core and on two: its lines that carry a goal become rows.
  "$build/bench/history_window_bench" | tee "$out/history.txt"
  taskset -c "$two" "$build/bench/history_window_bench" quick | tee -a "$out/history.txt"
  awk '/^window, / { run = substr($0, 9); sub(/:$/, "", run) }
    /\(goal <= [0-9.]+\)/ {
      label = $0; sub(/^ +/, "", label); sub(/ +[0-9.]+ ms.*/, "", label)
      match($0, /[0-9.]+ ms/); v = substr($0, RSTART, RLENGTH - 3)
      match($0, /goal <= [0-9.]+/); g = substr($0, RSTART + 8, RLENGTH - 8)
      printf "Recent Captures %s: %s (ms)\t%s\t\t\t<=%s\n", run, label, v, g }' "$out/history.txt" >>"$BENCH_ROWS"
  bash "$here/fullscreen.sh" "$build/quorvel"
  taskset -c "$two" bash "$here/fullscreen.sh" "$build/quorvel" 7 3840x2160 photo
  bash "$here/overlay.sh" "$build/quorvel"
  taskset -c "$two" bash "$here/overlay.sh" "$build/quorvel"
  bash "$here/scrolling.sh" "$build/quorvel"
  bash "$here/editor_open.sh" "$build/quorvel"
  bash "$here/editor_save.sh" "$build/quorvel"
fi
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
bash "$here/table.sh" "$BENCH_ROWS"
