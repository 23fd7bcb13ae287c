#!/usr/bin/env bash
# One instance per user; the command line reaches it; strangers cannot.
source "$(dirname "$0")/../support/xvfb-session.sh"

out=$("$QUORVEL_BIN" --version) && [ "$out" = "Quorvel 2.1" ] || fail "--version printed: $out"
"$QUORVEL_BIN" --help | grep -q 'full-delayed' || fail "--help does not list the commands"
set +e
err=$("$QUORVEL_BIN" snapshot 2>&1)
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
wait_for "the control socket" 5 test -S "$socket"

# The socket lives in a folder only its owner may enter.
[ "$(stat -c '%a %u' "$(dirname "$socket")")" = "700 $(id -u)" ] || fail "runtime folder is $(stat -c '%a %u' "$(dirname "$socket")")"
[ "$(stat -c %u "$socket")" = "$(id -u)" ] || fail "socket not owned by the user"
if id nobody >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  verdict=$(runuser -u nobody -- /usr/bin/python3 - "$socket" <<'PY'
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

out=$("$QUORVEL_BIN")
[ "$out" = "Quorvel is already running." ] || fail "a second instance said: $out"
[ "$(pgrep -c -x quorvel -u "$(id -u)")" -ge 1 ]

wait_screen_settled
"$QUORVEL_BIN" full
wait_for "the capture file" 10 bash -c "ls '$folder' | grep -q '^Screenshot .*\.png$'"
[ "$(pixel_diff "$(ls "$folder"/Screenshot*.png)" "$WORK/settle-b.png")" = 0 ] || fail "capture differs from the screen"

# Garbage on the socket is refused and changes nothing.
answer=$(/usr/bin/python3 - "$socket" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.sendall(b"quorvel/1 " + b"x" * 200 + b"\n")
print(s.recv(64).decode().strip())
PY
)
[ "$answer" = refused ] || fail "an oversized message got: $answer"
[ "$(ls "$folder" | wc -l)" = 1 ] || fail "a refused message had an effect"

# A socket left by a crashed instance is replaced.
kill -9 "$QUORVEL_PID"; wait "$QUORVEL_PID" 2>/dev/null || true
[ -S "$socket" ] || fail "expected the dead instance's socket to remain"
start_quorvel
out=$("$QUORVEL_BIN")
[ "$out" = "Quorvel is already running." ] || fail "after a crash, a new instance did not take over: $out"
pass
