#!/usr/bin/env bash
# One instance per user; the command line reaches it; strangers cannot.
source "$(dirname "$0")/../support/xvfb-session.sh"

out=$(quorvel_client --version) && [ "$out" = "Quorvel 2.1" ] || fail "--version printed: $out"
quorvel_client --help | grep -q 'full-delayed' || fail "--help does not list the commands"
set +e
err=$(quorvel_client snapshot 2>&1)
rc=$?
set -e
[ $rc = 2 ] || fail "an unknown command exits $rc, not 2"
grep -q "unknown command 'snapshot'" <<<"$err" && grep -q '^Usage:' <<<"$err" || fail "no clear error: $err"

start_display 1280x800
xsetroot -solid '#557733'
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
start_quorvel
socket=$XDG_RUNTIME_DIR/quorvel/control
[ -S "$socket" ] || fail "the control socket is not a socket"

# The socket lives in a folder only its owner may enter.
[ "$(stat -c '%a %u' "$(dirname "$socket")")" = "1700 $(id -u)" ] || fail "runtime folder is $(stat -c '%a %u' "$(dirname "$socket")")"
[ "$(stat -c %u "$socket")" = "$(id -u)" ] || fail "socket not owned by the user"
if id nobody >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  verdict=$(bounded runuser -u nobody -- /usr/bin/python3 - "$socket" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    s.connect(sys.argv[1])
    print("connected")
except PermissionError:
    print("denied")
PY
  )
  [ "$verdict" = denied ] || fail "another user's connection was not denied: $verdict"
fi

out=$(quorvel_client)
[ "$out" = "Quorvel is already running." ] || fail "a second instance said: $out"
[ "$(own_quorvel_pids)" = "$QUORVEL_PID" ] || fail "not exactly the first instance runs: $(own_quorvel_pids | xargs)"

set +e
err=$(quorvel_client pin 2>&1)
rc=$?
set -e
[ $rc = 1 ] && [ "$err" = "Quorvel has no capture to pin yet." ] || fail "pin without a capture: $rc, $err"

wait_screen_settled
quorvel_client full || fail "quorvel full exited $?"
wait_for "the capture file" 10 bash -c "ls '$folder' | grep -q '^Screenshot .*\.png$'"
[ "$(pixel_diff "$(ls "$folder"/Screenshot*.png)" "$WORK/settle-b.ppm")" = 0 ] || fail "capture differs from the screen"

# The newest capture pinned stays above a window activated after it, until a double click.
xlogo -geometry 400x300+100+100 &
PIDS+=($!)
wait_for "the other window" 10 bash -c '[ -n "$(xdotool search --onlyvisible --class xlogo)" ]'
# Pin takes the newest capture, whose history copy may still be on its way.
quorvel_client pin || fail "quorvel pin exited $?"
wait_for "the pinned capture" 10 window_named "Quorvel Pin"
pin=$(window_named "Quorvel Pin")
other=$(xdotool search --onlyvisible --class xlogo | head -1)
timeout 5 xdotool windowactivate --sync "$other"
above_other() {
  xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | awk -v p="$(printf '0x%x' "$pin")" -v o="$(printf '0x%x' "$other")" \
    '{ for (i = 1; i <= NF; i++) { if ($i == p) pi = i; if ($i == o) oi = i } } END { exit !(pi > oi && oi > 0) }'
}
wait_for "the window manager to stack the windows" 10 above_other
xprop -id "$pin" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the pin is not kept above: $(xprop -id "$pin" _NET_WM_STATE)"
# A drag moves it, through the window manager.
pin_x() { xdotool getwindowgeometry "$pin" | awk -F'[ ,]+' '/Position/ { print $3 }'; }
before=$(pin_x)
pin_moved() { [ "$(pin_x)" -ge $((before + 100)) ]; }
timeout 5 xdotool mousemove --window "$pin" 20 20 mousedown 1
for step in 1 2 3 4 5 6; do timeout 5 xdotool mousemove_relative -- 25 0; done
timeout 5 xdotool mouseup 1
wait_for "the pin to follow the drag" 10 pin_moved
timeout 5 xdotool mousemove --window "$pin" 20 20 click --repeat 2 --delay 80 1
wait_for "the pin to close" 10 bash -c '[ -z "$(xdotool search --onlyvisible --name "^Quorvel Pin\$")" ]'

# Garbage on the socket is refused and changes nothing. Commands are handled in
# order, so once a later capture (of a screen in another colour) is written, an
# effect of the refused message would have shown.
answer=$(bounded /usr/bin/python3 - "$socket" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(5)
s.connect(sys.argv[1])
s.sendall(b"quorvel/1 " + b"x" * 200 + b"\n")
print(s.recv(64).decode().strip())
PY
)
[ "$answer" = refused ] || fail "an oversized message got: $answer"
xsetroot -solid '#aa3377'
wait_screen_settled
quorvel_client full || fail "quorvel full exited $?"
# The first capture's thumbnail may still be up, so only its far corner is compared.
new_colour_captured() {
  local f part='[600x400+0+30]'
  for f in "$folder"/Screenshot*.png; do [ "$(pixel_diff "$f$part" "$WORK/settle-b.ppm$part")" = 0 ] && return 0; done
  return 1
}
wait_for "the capture of the new colour" 10 new_colour_captured
[ "$(ls "$folder" | wc -l)" = 2 ] || fail "a refused message had an effect: $(ls "$folder" | xargs)"

# A socket left by a crashed instance is replaced.
stop_quorvel KILL
[ -S "$socket" ] || fail "expected the dead instance's socket to remain"
quorvel_ping >/dev/null 2>&1 && fail "the dead instance's socket still answers"
start_quorvel
out=$(quorvel_client)
[ "$out" = "Quorvel is already running." ] || fail "after a crash, a new instance did not take over: $out"
[ "$(own_quorvel_pids)" = "$QUORVEL_PID" ] || fail "not exactly the new instance runs: $(own_quorvel_pids | xargs)"

# Where no private folder can be had to meet the instance in, the command is
# done by this process itself, which leaves once nothing of it is on the screen.
stop_quorvel
alone=$WORK/no-runtime
mkdir -m 700 "$alone"
: >"$alone/quorvel"
before=$(ls "$folder" | wc -l)
set +e
XDG_RUNTIME_DIR=$alone XDG_CACHE_HOME=/proc/no-cache timeout -k 2 120 "$QUORVEL_BIN" full >>"$WORK/quorvel.log" 2>&1
rc=$?
set -e
[ $rc = 0 ] || fail "a command done alone exited $rc (124: it never left)"
[ "$(ls "$folder" | wc -l)" = $((before + 1)) ] || fail "a command done alone wrote no capture: $(ls "$folder" | xargs)"
pass
