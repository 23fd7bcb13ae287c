#!/usr/bin/env bash
# Quorvel on a headless KWin 5.27 with two outputs and the KDE portal: with
# the Screenshot permission allowed in the store, as a user's "Allow" leaves
# it, a full-screen capture asks nothing and equals Spectacle's picture of
# each output.
source "$(dirname "$0")/../support/kde-session.sh"
source "$(dirname "$0")/captures.sh"

start_kde
allow screenshot screenshot
# KWin alone draws no wallpaper: a terminal with text on each output gives the
# pictures something to differ in.
for x in 100 $((OUT2_X + 200)); do
  foot --title "scenery-$x" --window-size-pixels 600x400 sh -c 'ls -la /usr/bin | head -40; exec sleep 100000' \
    >>"$WORK/foot.log" 2>&1 &
  PIDS+=($!)
done

use_save_folder
start_quorvel
full_screen_matches
pass
