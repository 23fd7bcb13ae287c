#!/usr/bin/env bash
# A server that lists no monitor still has a screen: the full-screen capture
# takes the root window's whole area, at the size it has now, not the one it
# had when Quorvel connected.
source "$(dirname "$0")/../support/xvfb-session.sh"
start_display 1600x900
xsetroot -solid '#5a7d3c'
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
# Xvfb keeps its one output's monitor through `xrandr --fb` alone (it refuses a
# screen smaller than the output): the output goes off first, at the present
# size, as Xvfb refuses the empty one xrandr would ask for. Then the screen is
# sized while Quorvel runs.
xrandr --output screen --off --fb 1600x900
start_quorvel
xrandr --fb 1280x720
[ "$(xrandr --listmonitors | head -1)" = "Monitors: 0" ] || fail "the server still lists: $(xrandr --listmonitors | xargs)"
[ "$(xdpyinfo | awk '/dimensions:/ { print $2 }')" = 1280x720 ] || fail "the screen is $(xdpyinfo | grep dimensions)"

wait_screen_settled
quorvel_client full || fail "quorvel full exited $?"
wait_for "the capture file" 10 bash -c "ls '$folder' | grep -q '^Screenshot .*\.png$'"
shot=$(ls "$folder"/Screenshot*.png)
[ "$(identify -format '%w %h' "$shot")" = "1280 720" ] || fail "the capture is $(identify -format '%w %h' "$shot")"
[ "$(pixel_diff "$shot" "$WORK/settle-b.ppm")" = 0 ] || fail "the capture differs from the screen"
pass
