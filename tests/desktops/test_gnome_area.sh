#!/usr/bin/env bash
# Capture Area on a headless GNOME Shell 43 with two monitors: both freeze and
# dim, and a drag on either, with mutter's remote-desktop pointer, gives that
# part of gnome-screenshot's picture, pixel for pixel.
source "$(dirname "$0")/../support/gnome-session.sh"
source "$(dirname "$0")/captures.sh"

scenery
start_gnome "$WORK/background.png"
allow screenshot screenshot
use_save_folder
start_quorvel
# The clean screen and the outputs' references, from a first full-screen capture.
full_screen_matches
areas_match
pass
