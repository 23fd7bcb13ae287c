#!/usr/bin/env bash
# Quorvel on a headless GNOME Shell 43 with two monitors and the GNOME portal:
# with the Screenshot permission allowed in the store, as a user's "Allow"
# leaves it, a full-screen capture asks nothing and equals gnome-screenshot's
# picture of each monitor; with it refused, one alert and no file.
source "$(dirname "$0")/../support/gnome-session.sh"
source "$(dirname "$0")/captures.sh"

scenery
start_gnome "$WORK/background.png"
allow screenshot screenshot

use_save_folder
start_quorvel
full_screen_matches
# The user's "Deny", remembered: told once, nothing written.
deny screenshot screenshot
failure_is_told
pass
