#!/usr/bin/env bash
# Exactly one instance per user, however the others find it: a socket left by
# a crash, an instance that is stopped, starts at the same moment, a command
# that opens an alert; and without a usable runtime folder a command runs once
# and leaves nothing behind.
source "$(dirname "$0")/../support/xvfb-session.sh"

start_display 1280x800
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
socket=$XDG_RUNTIME_DIR/quorvel/control

# The running instance answers a ping on its socket.
ping_ok() {
  /usr/bin/python3 - "$socket" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(2)
s.connect(sys.argv[1])
s.sendall(b"quorvel/1 ping\n")
sys.exit(0 if s.recv(16) == b"ok\n" else 1)
PY
}

# Quorvel processes of this test (other tests run their own at the same time).
ours() {
  local pid
  for pid in $(pgrep -x quorvel); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && echo "$pid"
  done
  return 0
}
count_ours() { ours | wc -l; }
one_instance() { [ "$(count_ours)" = 1 ]; }
no_instance() { [ "$(count_ours)" = 0 ]; }

# launch [ARGS…]: starts Quorvel in the background; its id is in LAUNCHED.
launch() {
  "$QUORVEL_BIN" "$@" >>"$WORK/quorvel.log" 2>&1 &
  LAUNCHED=$!
  PIDS+=($LAUNCHED)
}

start_instance() {
  launch
  INSTANCE=$LAUNCHED
  wait_for "the instance to answer" 15 ping_ok
}

stop_all() {
  local pid
  for pid in $(ours); do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  wait_for "the instances to end" 10 no_instance
}

row_stale_socket() {
  start_instance
  kill -9 "$INSTANCE"
  wait "$INSTANCE" 2>/dev/null || true
  [ -S "$socket" ] || fail "the crashed instance's socket should still be there"
  start_instance
  [ "$(timeout 10 "$QUORVEL_BIN")" = "Quorvel is already running." ] || fail "the new instance does not serve"
}

captures() { ls "$folder" | grep -c '^Screenshot .*\.png$' || true; }
history_window() { xdotool search --onlyvisible --name '^Recent Captures$' >/dev/null 2>&1; }

# A stopped instance makes its clients fail, and what they asked for is not
# done later: a command the user was told failed never runs behind his back.
row_slow_instance() {
  rm -f "$folder"/Screenshot*.png
  start_instance
  kill -STOP "$INSTANCE"
  for command in history full; do
    set +e
    timeout 10 "$QUORVEL_BIN" "$command" 2>"$WORK/slow.err" >/dev/null
    rc=$?
    set -e
    [ "$rc" = 1 ] || { kill -CONT "$INSTANCE"; fail "a client of a stopped instance exited $rc: $(cat "$WORK/slow.err")"; }
    [ "$(cat "$WORK/slow.err")" = "Quorvel is running but not responding." ] ||
      { kill -CONT "$INSTANCE"; fail "it said: $(cat "$WORK/slow.err")"; }
  done
  kill -CONT "$INSTANCE"
  wait_for "the instance to answer again" 10 ping_ok
  [ "$(ours)" = "$INSTANCE" ] || fail "the first instance is not the one left: $(ours)"
  # A command after them is performed after them (the instance takes its
  # clients and performs their commands in order): once its capture is there,
  # the history window of the failed one would be too.
  timeout 10 "$QUORVEL_BIN" full || fail "the command after the stop was not taken"
  wait_for "the later command's capture" 15 bash -c "ls '$folder' | grep -q '^Screenshot .*\.png$'"
  [ "$(captures)" = 1 ] || fail "$(captures) captures: a command that was reported failed ran"
  ! history_window || fail "the history window of a command that was reported failed opened"
}

row_simultaneous_starts() {
  local pids=() pid said=0
  for i in 1 2 3; do
    "$QUORVEL_BIN" >"$WORK/start-$i.out" 2>&1 &
    pids+=($!)
    PIDS+=($!)
  done
  # On a timeout, what each start said and whether it still runs.
  within 15 ping_ok || fail "timed out waiting for one of them to answer:$(for i in 1 2 3; do
    printf '\n  start %s (%s): %s' "$i" "$(kill -0 "${pids[i - 1]}" 2>/dev/null && echo running || echo gone)" \
      "$(tr '\n' ' ' <"$WORK/start-$i.out")"; done)"
  # The two that found the instance leave on their own.
  wait_for "the other two to leave" 15 bash -c "[ \$(for p in ${pids[*]}; do kill -0 \$p 2>/dev/null && echo \$p; done | wc -l) = 1 ]"
  for i in 1 2 3; do grep -qxF "Quorvel is already running." "$WORK/start-$i.out" && said=$((said + 1)); done
  [ "$said" = 2 ] || fail "$said of 3 starts found the running instance"
}

row_command_opens_an_alert() {
  # The history folder cannot be made: its place is taken by a file.
  mkdir -p "$XDG_DATA_HOME/quorvel"
  rm -rf "$XDG_DATA_HOME/quorvel/History"
  echo x >"$XDG_DATA_HOME/quorvel/History"
  start_instance
  [ -z "$(xdotool search --onlyvisible --name '^Quorvel$')" ] || fail "a window named Quorvel is there before the alert"
  timeout 10 "$QUORVEL_BIN" history || fail "the history command was not taken"
  wait_for "the alert" 10 bash -c "xdotool search --onlyvisible --name '^Quorvel\$'"
  [ "$(timeout 10 "$QUORVEL_BIN")" = "Quorvel is already running." ] || fail "no answer while the alert is open"
  # The alert stays open: ending the instance ends it.
  rm -f "$XDG_DATA_HOME/quorvel/History"
}

for row in stale_socket slow_instance simultaneous_starts command_opens_an_alert; do
  "row_$row"
  one_instance || fail "$row: $(count_ours) instances left"
  stop_all
done

# Without a usable runtime folder, a command runs once and its process leaves.
rm -f "$socket"
echo x >"$socket"
for i in 1 2; do
  set +e
  timeout 30 "$QUORVEL_BIN" full >>"$WORK/quorvel.log" 2>&1
  rc=$?
  set -e
  [ "$rc" = 0 ] || fail "a command without a channel exited $rc"
done
[ "$(ls "$folder" | grep -c '^Screenshot .*\.png$')" -ge 2 ] || fail "the commands did not capture: $(ls "$folder")"
[ "$(count_ours)" = 0 ] || fail "a command without a channel left $(count_ours) processes"
pass
