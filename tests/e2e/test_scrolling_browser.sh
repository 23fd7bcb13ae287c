#!/usr/bin/env bash
# A scrolling capture of a long page of paragraphs and tables in a real
# browser, scrolled with the wheel at the browser's own smooth scrolling.
# Every row of the result must be the page's, in order: the result is compared
# with the same page as the same browser draws it whole on a screen tall
# enough to show all of it.
source "$(dirname "$0")/../support/xvfb-session.sh"
source "$(dirname "$0")/../support/scroll-panel.sh"
command -v firefox-esr >/dev/null || fail "firefox-esr is not installed"

python3 - "$WORK/page.html" <<'PY'
import random, sys
random.seed(5)
words = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa "
         "quebec romeo sierra tango uniform victor whiskey xray yankee zulu").split()
out = ['<!doctype html><html><head><meta charset="utf-8"><style>'
       'body{margin:0;padding:24px 40px;font:16px/1.5 "DejaVu Sans",sans-serif;background:#fff;color:#222}'
       'h2{margin:28px 0 8px}table{border-collapse:collapse;margin:12px 0}td,th{border:1px solid #889;padding:4px 10px}'
       'th{background:#dde4ee}tr:nth-child(even) td{background:#f4f6f8}</style></head><body>']
for s in range(1, 11):
    out.append(f'<h2>Section {s}</h2>')
    for _ in range(2):
        out.append('<p>' + ' '.join(random.choice(words) for _ in range(random.randint(30, 60))) + '.</p>')
    out.append('<table><tr><th>Item</th><th>Count</th><th>Price</th><th>Note</th></tr>')
    for r in range(random.randint(4, 8)):
        out.append(f'<tr><td>{s}.{r + 1} {random.choice(words)}</td><td>{random.randint(1, 999)}</td>'
                   f'<td>{random.randint(1, 99)}.{random.randint(0, 99):02d}</td>'
                   f'<td>{random.choice(words)} {random.choice(words)}</td></tr>')
    out.append('</table>')
out.append('</body></html>')
open(sys.argv[1], 'w').write('\n'.join(out))
PY

# A fresh profile that opens the page and nothing else.
new_profile() {
  mkdir -p "$1"
  cat >"$1/user.js" <<'JS'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
user_pref("browser.sessionstore.resume_from_crash", false);
JS
}
# The tall screen shows the page, drawn and still (not the blank window before it).
page_drawn() { screen_settled && [ "$(identify -format '%k' "$WORK/settle-b.ppm")" -gt 16 ]; }
# The screen shows the page's top as it is drawn whole (the tray host's strip aside).
page_top_shown() { screen_settled && [ "$(pixel_diff "$WORK/settle-b.ppm[1280x876+0+24]" "$WORK/whole.ppm[1280x876+0+24]")" = 0 ]; }
browser() {
  firefox-esr --kiosk --no-remote --profile "$1" "file://$WORK/page.html" >>"$WORK/firefox.log" 2>&1 &
  BROWSER_PID=$!
  PIDS+=($BROWSER_PID)
}

# The page whole, in a server of its own.
Xvfb -displayfd 3 -screen 0 1280x6000x24 -nolisten tcp -noreset 3>"$WORK/tall-display" >"$WORK/tall-xvfb.log" 2>&1 &
PIDS+=($!)
wait_for "the tall X server" $STARTUP_BOUND test -s "$WORK/tall-display"
export DISPLAY=:$(head -1 "$WORK/tall-display")
wait_for "the tall X server" $STARTUP_BOUND xdpyinfo
openbox >>"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_for "the tall screen's window manager" $STARTUP_BOUND window_manager_running
new_profile "$WORK/whole-profile"
browser "$WORK/whole-profile"
wait_for "the page drawn whole" $STARTUP_BOUND page_drawn
cp "$WORK/settle-b.ppm" "$WORK/whole.ppm"
signal_own TERM "$BROWSER_PID"

start_display 1280x900
write_preferences "" true
history=$XDG_DATA_HOME/quorvel/History
mkdir -p "$history"
start_quorvel
new_profile "$WORK/profile"
browser "$WORK/profile"
wait_for "the page" $STARTUP_BOUND page_top_shown

# Paragraphs and tables, clear of the overlay scroll bar at the right edge.
x1=30 y1=60 x2=1240 y2=560
sel_w=$((x2 - x1)) sel_h=$((y2 - y1))
timeout 5 xdotool key ctrl+shift+4
wait_for "the selection overlay" 10 overlay_shown 1280
timeout 5 xdotool mousemove "$x1" "$y1" mousedown 1 mousemove 600 300 mousemove "$x2" "$y2" mouseup 1
wait_for "the panel" 10 panel_shown
panel=$(window_named 'Quorvel Scrolling Capture')
eval "$(xdotool getwindowgeometry --shell "$panel" | sed 's/^/panel_/')"
wait_for "the panel to be drawn" 10 panel_quiet
# The wheel over the page, one notch at a time as the session takes each in.
timeout 5 xdotool mousemove 640 300
for ((step = 0; step < 20; step++)); do
  cp "$WORK/panel-b.png" "$WORK/panel-before.png"
  timeout 5 xdotool click 5
  wait_for "the panel to count notch $step" 30 panel_changed
done
wait_for "the panel's count to settle" 20 panel_quiet
# The browser fills the screen above the panel: the hot key ends the session.
timeout 5 xdotool key ctrl+shift+4
wait_for "the scrolled capture in the history" 15 history_is 1
wait_for "the panel to go" 10 panel_gone
result=$(ls "$history"/*[0-9].png)

read -r w h <<<"$(identify -format '%w %h' "$result")"
[ "$w" = "$sel_w" ] || fail "width $w, not $sel_w"
[ "$h" -ge $((sel_h + 500)) ] || fail "only $h rows for twenty notches of the wheel"
[ $((y1 + h)) -le 6000 ] || fail "$h rows: more than the page holds"
diff=$(pixel_diff "$result" "$WORK/whole.ppm[${w}x${h}+${x1}+${y1}]")
if [ "$diff" != 0 ]; then
  cp "$result" "$WORK/result.png"
  fail "the result is not the page: $diff pixels differ from the page drawn whole (in $WORK)"
fi
pass
