#!/usr/bin/env bash
# Times Control-Shift-1, from its arrival at the X server, → the area overlay
# drawn on the screen at 3840×2160 (snapshot included), watched at three
# pixels of the root, against scrot's
# whole process on the same screen, and the longest block of Quorvel's main
# thread from the key press until the overlay is gone again; the same for the
# window picker (Control-Shift-2). Rows for the bench's table go to
# BENCH_ROWS (bench/table.sh). Usage: bench/overlay.sh path/to/quorvel [runs]
source "$(dirname "$0")/../tests/support/xvfb-session.sh"
source "$(dirname "$0")/table.sh"
RUNS=${2:-7}
bench_desktop 3840x2160 photo
tools=$(dirname "$QUORVEL_BIN")/bench
blocks=$WORK/blocks
bench_start_quorvel ""
now_ms() { date +%s%3N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# The presser runs all along, through a pair of pipes (the pixel watcher is
# the coprocess): starting xdotool per press costs 20–40 ms of its own, which
# would be counted as Quorvel's. It answers with the moment the press reached
# the server.
start_presser() {
  local keysym=$1 in=$WORK/press-in-$1 out=$WORK/press-out-$1
  mkfifo "$in" "$out"
  "$tools/press_keys" "$keysym" <"$in" >"$out" &
  PIDS+=($!)
  exec {PRESS_IN}>"$in" {PRESS_OUT}<"$out"
  read -r _ <&"$PRESS_OUT"
}
stop_presser() { exec {PRESS_IN}>&- {PRESS_OUT}<&-; }
# A watch of three root pixels: watch_start once they are read, then
# watch_end sets WATCHED to the moment all three changed. Bash forgets a coprocess's
# descriptors once it ends, which a quick overlay makes happen before the
# second read: it is read from a copy.
watch_start() {
  coproc WATCH { exec "$tools/pixel_watch" 100 100 3700 2000 1920 300; }
  WATCH_OUT_PID=$WATCH_PID
  exec {WATCH_OUT}<&"${WATCH[0]}"
  read -r _ <&"$WATCH_OUT"
}
watch_end() {
  read -r WATCHED <&"$WATCH_OUT"
  exec {WATCH_OUT}<&-
  wait "$WATCH_OUT_PID" 2>/dev/null || true
}
once() {
  xdotool mousemove 1000 1000
  local t0 t1
  watch_start
  echo >&"$PRESS_IN"
  read -r t0 <&"$PRESS_OUT"
  watch_end
  t1=$WATCHED
  [ "$t1" = timeout ] && fail "the overlay never showed"
  echo $((t1 - t0))
  # Gone as the same three pixels show: comparing whole screens here would
  # keep the X server reading 4K images just as the overlay closes, and a
  # round trip of Quorvel's would be timed waiting behind the bench's own work.
  watch_start
  xdotool key Escape
  watch_end
  [ "$WATCHED" = timeout ] && fail "the overlay never went"
  sleep 0.2 # the covers are released after they are hidden
  # The longest block, and the longest less its wait for a processor (the
  # program's own part; the rest is the scheduler keeping a ready thread waiting).
  awk -v a="$t0" -v b="$(now_ms)" '$1 < a || $1 > b { next }
    $2 > m { m = $2 } { o = $2 - ($4 > 0 ? $4 : 0); if (o > n) n = o }
    END { printf "%s %.1f\n", m + 0, n + 0 }' "$QUORVEL_STALL_LOG" >>"$blocks"
  wait_for "the screen to settle before the next press" 10 screen_settled
}
s=$(for _ in $(seq "$RUNS"); do t0=$(now_ms); scrot "$WORK/s.png" >/dev/null 2>&1; t1=$(now_ms); echo $((t1 - t0)); done | median)
for overlay in "area 0x31" "window-picker 0x32"; do
  set -- $overlay
  start_presser "$2"
  once >/dev/null # warm-up
  : >"$blocks"
  q=$(for _ in $(seq "$RUNS"); do once; done | median)
  stop_presser
  echo "3840x2160, $RUNS runs, $1: hot key → overlay drawn, median $q ms; scrot whole process, median $s ms"
  echo "  longest main-thread block, key press to overlay gone (goal 8 ms): median $(median <"$blocks") ms," \
    "worst $(sort -n "$blocks" | tail -1 | cut -d' ' -f1) ms"
  echo "  the same less each block's wait for a processor: median $(cut -d' ' -f2 "$blocks" | median) ms," \
    "worst $(cut -d' ' -f2 "$blocks" | sort -n | tail -1) ms"
  drawn_goal="<=50" block_goal="<=8"
  [ "$(nproc)" -le 2 ] && drawn_goal="<=120" block_goal="<=16"
  bench_row "$1 overlay drawn, 3840x2160, $(nproc) cores (ms)" "$q" "$s" "" "$drawn_goal"
  bench_row "  worst main-thread block (ms)" "$(cut -d' ' -f1 "$blocks" | sort -n | tail -1)" "" "" "$block_goal"
done
