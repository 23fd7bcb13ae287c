#!/usr/bin/env bash
# Times Control-Shift-1 → the area overlay drawn on the screen at 3840×2160
# (snapshot included), watched at three pixels of the root, against scrot's
# whole process on the same screen, and the longest block of Quorvel's main
# thread from the key press until the overlay is drawn. Usage: bench/overlay.sh path/to/quorvel [runs]
source "$(dirname "$0")/../tests/support/xvfb-session.sh"
RUNS=${2:-7}
start_display 3840x2160
tools=$(dirname "$QUORVEL_BIN")/bench
"$tools/make_page" 3840 2160 "$WORK/page.png" photo || fail "could not paint the desktop"
display -window root "$WORK/page.png" || true
write_preferences "" true
export QUORVEL_STALL_LOG=$WORK/stalls.log
: >"$QUORVEL_STALL_LOG"
blocks=$WORK/blocks
start_quorvel
wait_screen_settled
now_ms() { date +%s%3N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
once() {
  xdotool mousemove 1000 1000
  coproc WATCH { exec "$tools/pixel_watch" 100 100 3700 2000 1920 300; }
  local ready t0 t1 out pid=$WATCH_PID
  # Bash forgets a coprocess's descriptors once it ends, which a quick
  # overlay makes happen before the second read: read from a copy.
  exec {out}<&"${WATCH[0]}"
  read -r ready <&"$out"
  t0=$(now_ms)
  xdotool key ctrl+shift+1
  read -r t1 <&"$out"
  exec {out}<&-
  wait "$pid" 2>/dev/null || true
  [ "$t1" = timeout ] && fail "the overlay never showed"
  echo $((t1 - t0))
  awk -v a="$t0" -v b="$t1" '$1 >= a && $1 <= b && $2 > m { m = $2 } END { print m + 0 }' "$QUORVEL_STALL_LOG" >>"$blocks"
  xdotool key Escape
  wait_for "the overlay to go" 10 screen_settled
}
once >/dev/null # warm-up
: >"$blocks"
q=$(for _ in $(seq "$RUNS"); do once; done | median)
s=$(for _ in $(seq "$RUNS"); do t0=$(now_ms); scrot "$WORK/s.png" >/dev/null 2>&1; t1=$(now_ms); echo $((t1 - t0)); done | median)
echo "3840x2160, $RUNS runs: hot key → overlay drawn, median $q ms; scrot whole process, median $s ms"
echo "longest main-thread block, key press to overlay drawn (goal 8 ms): median $(median <"$blocks") ms," \
  "worst $(sort -n "$blocks" | tail -1) ms"
