# Sourced after xvfb-session.sh by the tests of the X11 backend.

# True once Quorvel's own icon window sits inside the tray host's panel: Quorvel
# maps it after its start-up, hot-key grabs included, is done.
quorvel_in_tray() {
  local w
  for w in $(xdotool search --onlyvisible --class trayer); do
    xwininfo -tree -id "$w" | grep -q '("quorvel" ' && return 0
  done
  return 1
}

# start_quorvel, then waits for that signal.
start_quorvel_in_tray() {
  start_quorvel
  wait_for "Quorvel's icon in the tray" 15 quorvel_in_tray
}
