#!/usr/bin/env bash
# A scrolling capture at 3840×2160: less in an xterm filling most of the
# screen, selected whole and scrolled STEPS times three lines, then Done. The
# longest block of Quorvel's main thread from the key until the stitched
# capture is in the history (QUORVEL_STALL_LOG), and that time; the first
# capture after the start on its own (it loads the fonts of the overlay's
# hint), then the median of the RUNS - 1 after it.
# Usage: bench/scrolling.sh path/to/quorvel [runs] [steps]
source "$(dirname "$0")/../tests/support/xvfb-session.sh"
source "$(dirname "$0")/../tests/support/scroll-panel.sh"
source "$(dirname "$0")/table.sh"
RUNS=${2:-4}
STEPS=${3:-12}
start_display 3840x2160
xsetroot -solid '#224466'
history=$XDG_DATA_HOME/quorvel/History
mkdir -p "$history"
varied_lines 4000 40 5 >"$WORK/lines.txt"
open_pager Pager "$WORK/lines.txt" 600x150+0+0
bench_start_quorvel ""
timeout 5 xdotool windowactivate --sync "$pager"
pager_area
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
blocks=() walls=()
for ((run = 1; run <= RUNS; run++)); do
  before=$(history_count)
  x1=$((px + 2)) y1=$((py + 2)) x2=$((px + pw - 2)) y2=$((py + ph - 30))
  start=$(date +%s%3N)
  select_to_scroll "$x1" "$y1" "$x2" "$y2" 3840
  for ((step = 0; step < STEPS; step++)); do scroll_step 20; done
  wait_for "the panel's count to settle" 30 panel_quiet
  click_done
  wait_for "the scrolled capture in the history" 60 history_is $((before + 1))
  walls+=($(($(date +%s%3N) - start)))
  sleep 1 # the stall log's line for a block comes once the block ends
  blocks+=("$(awk -v a="$start" '$1 >= a && $2 > m { m = $2 } END { print m + 0 }' "$QUORVEL_STALL_LOG")")
  wait_for "the panel to go" 10 panel_gone
  timeout 5 xdotool windowactivate --sync "$pager" key g
  wait_screen_settled
done
later=$(printf '%s\n' "${blocks[@]:1}" | median)
echo "scrolling capture at 4K, $STEPS steps: key → in the history $(printf '%s\n' "${walls[@]}" | median) ms" \
  "(runs: ${walls[*]}); longest main-thread block: first ${blocks[0]} ms, then median $later ms (runs: ${blocks[*]})"
bench_row "scrolling capture 4K, longest main-thread block, first (ms)" "${blocks[0]}" "" "" "<=8"
bench_row "scrolling capture 4K, longest main-thread block, later (ms)" "$later" "" "" "<=8"
pass
