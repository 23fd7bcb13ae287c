#!/usr/bin/env bash
# Quorvel on a headless KWin 5.27 with two outputs and the KDE portal. Here
# the portal's Screenshot gives no picture: Debian 12's xdg-desktop-portal-kde
# calls KWin's older screenshot interface, which accepts the call on the
# virtual outputs and never writes the picture, and the portal then answers
# "cancelled". So what is checked is that Quorvel reports that failure as one,
# in an alert, and writes nothing; the pixel comparison that GNOME's test makes
# is written for KDE too (full_screen_matches), to run where the portal works.
source "$(dirname "$0")/../support/kde-session.sh"
source "$(dirname "$0")/captures.sh"

start_kde
allow screenshot screenshot
use_save_folder
start_quorvel
failure_is_told
pass
