#!/usr/bin/env bash
# "quorvel text" prints the newest capture's text, recognised on the machine,
# and the running instance puts it on the clipboard; without a capture it says so.
source "$(dirname "$0")/../support/xvfb-session.sh"
start_display 640x200
xsetroot -solid white
write_preferences "" true
start_quorvel
history=$XDG_DATA_HOME/quorvel/History

set +e
err=$(quorvel_client text 2>&1 >/dev/null)
rc=$?
set -e
[ $rc != 0 ] || fail "\"quorvel text\" without a capture exited 0"
grep -q 'no capture' <<<"$err" || fail "without a capture it said: $err"

printf 'Quarterly invoice 4711\nshipped to Lisbon\n' >"$WORK/words.txt"
xterm -fa 'DejaVu Sans Mono' -fs 18 -bg white -fg black +bc -cr white -geometry 40x4+0+0 -title Words \
  -e sh -c "cat '$WORK/words.txt'; exec sleep 600" >"$WORK/xterm.log" 2>&1 &
PIDS+=($!)
wait_for "the xterm window" 10 window_named Words
wait_screen_settled
quorvel_client full || fail "quorvel full exited $?"
wait_for "the history copy" 10 bash -c "ls '$history' 2>/dev/null | grep -q '\.png\$'"

# Recognised now when the background reader has not got to it yet; a bound for a sanitized build.
out=$(timeout 120 "$QUORVEL_BIN" text 2>"$WORK/text.err") || fail "\"quorvel text\" exited $?: $(cat "$WORK/text.err")"
for word in Quarterly invoice 4711 Lisbon; do
  grep -qw "$word" <<<"$out" || fail "\"$word\" not in the printed text: $out"
done
clipboard_has_text() { [ "$(bounded xclip -o -selection clipboard)" = "$out" ]; }
wait_for "the text on the clipboard" 10 clipboard_has_text
ls "$history"/*.text.json >/dev/null || fail "no text document beside the capture"
pass
