#!/usr/bin/env bash
# The bench's one table. Scripts append rows with `bench_row`; `bench/table.sh
# FILE` prints them as: metric | Quorvel | scrot | maim | ratio | goal | met.
# A goal "x0.05" is a ratio to scrot's, "<=50" a bound on Quorvel's number,
# "=identical" a word it must be. Rows go nowhere unless BENCH_ROWS names a file.
bench_row() { # metric quorvel scrot maim goal
  [ -n "${BENCH_ROWS:-}" ] && printf '%s\t%s\t%s\t%s\t%s\n' "$@" >>"$BENCH_ROWS"
  return 0
}
# Starts Quorvel on the bench's display, saving into FOLDER ("" for none),
# with its main-thread blocks logged to QUORVEL_STALL_LOG, and waits until
# its screen has settled. Needs tests/support/xvfb-session.sh.
bench_start_quorvel() {
  [ -z "$1" ] || mkdir -p "$1"
  write_preferences "$1" true
  export QUORVEL_STALL_LOG=$WORK/stalls.log
  : >"$QUORVEL_STALL_LOG"
  start_quorvel
  wait_screen_settled
}
# Starts the bench's display at WxH with a painted desktop of KIND (make_page's
# kinds) as its root picture. Needs tests/support/xvfb-session.sh.
bench_desktop() { # WxH KIND
  start_display "$1"
  bench_page "$(dirname "$QUORVEL_BIN")/bench/make_page" "${1%x*}" "${1#*x}" "$WORK/page.png" "$2" ||
    fail "could not paint the desktop"
  display -window root "$WORK/page.png" || true # sets the root picture, then answers 1
}
# The painted desktop, kept in BENCH_CACHE (when set) for the next script:
# painting a 4K one takes seconds. Usage: bench_page make_page W H OUT KIND
bench_page() {
  local cached=${BENCH_CACHE:-}/page-$2x$3-$5.png
  if [ -n "${BENCH_CACHE:-}" ] && [ -s "$cached" ]; then
    cp "$cached" "$4"
    return
  fi
  "$@" || return 1
  [ -z "${BENCH_CACHE:-}" ] || cp "$4" "$cached"
}
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  [ -s "${1:-}" ] || { echo "no bench rows in '${1:-}'"; exit 1; }
  awk -F'\t' '
    function num(v) { return v ~ /^-?[0-9]+(\.[0-9]+)?$/ }
    BEGIN { printf "%-56s | %9s | %8s | %8s | %6s | %-10s | %s\n", "metric", "Quorvel", "scrot", "maim", "ratio", "goal", "met"
            printf "%s\n", "---------------------------------------------------------+-----------+----------+----------+--------+------------+----" }
    {
      ratio = (num($2) && num($3) && $3 > 0) ? sprintf("%.3f", $2 / $3) : "-"
      met = "-"
      if ($5 ~ /^x/ && ratio != "-") met = (ratio + 0 <= substr($5, 2) + 0) ? "yes" : "NO"
      else if ($5 ~ /^<=/ && num($2)) met = ($2 + 0 <= substr($5, 3) + 0) ? "yes" : "NO"
      else if ($5 ~ /^=/) met = ($2 == substr($5, 2)) ? "yes" : "NO"
      g = ($5 ~ /^x/) ? "<= " substr($5, 2) " x" : ($5 ~ /^<=/) ? "<= " substr($5, 3) : ($5 == "" ? "-" : $5)
      printf "%-56s | %9s | %8s | %8s | %6s | %-10s | %s\n", $1, $2, ($3 == "" ? "-" : $3), ($4 == "" ? "-" : $4), ratio, g, met
    }' "$1"
fi
