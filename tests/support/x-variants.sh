# Sourced after xvfb-session.sh by the tests of the X11 backend.

# True once Quorvel's own icon window sits inside the tray host's panel.
quorvel_in_tray() {
  local w
  for w in $(xdotool search --onlyvisible --class trayer); do
    xwininfo -tree -id "$w" | grep -q '("quorvel" ' && return 0
  done
  return 1
}

# start_quorvel, then waits until Quorvel's start-up is over: its icon is in
# the tray and a second start gets its answer, which the running instance
# gives from its event loop, after its key grabs.
start_quorvel_in_tray() {
  start_quorvel
  wait_for "Quorvel's icon in the tray" 15 quorvel_in_tray
  timeout 10 "$QUORVEL_BIN" >/dev/null 2>&1 || fail "the running instance did not answer a second start"
}
