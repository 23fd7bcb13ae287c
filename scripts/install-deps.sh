#!/usr/bin/env bash
# Installs the Debian packages Quorvel builds, runs and tests with, when any is missing.
set -euo pipefail

with_recommends=()
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libxcb1-dev libxcb-randr0-dev libxcb-shm0-dev libxcb-composite0-dev libxcb-keysyms1-dev
  libxcb-xkb-dev libxcb-xfixes0-dev libxcb-xinput-dev libisal-dev
  zlib1g-dev libgl-dev libxkbcommon-dev fonts-dejavu-core qt6-wayland libpipewire-0.3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtesseract-dev tesseract-ocr-eng libzxing-dev
  libglib2.0-dev # GSettings, for GNOME's keyboard settings
)
if [ "${1:-}" = "--test" ]; then
  # x11-utils: xdpyinfo, xwininfo, xprop, xmessage; xterm and x11-apps: real program windows;
  # clang with its runtime libraries (and its OpenMP, which the text reader's build asks
  # for): the libFuzzer targets.
  packages+=(xvfb openbox trayer xdotool xclip imagemagick x11-xserver-utils x11-utils xterm x11-apps
    dbus dbus-x11 dbus-session-bus-common inotify-tools python3 procps util-linux coreutils clang libclang-rt-14-dev
    libomp-dev)
  # less and firefox-esr: a pager and a browser the scrolling tests scroll; gdbus
  # (libglib2.0-bin): the Wayland tests' D-Bus calls, and gsettings, glib-compile-schemas
  # for the GNOME shortcuts' tests.
  packages+=(less firefox-esr libglib2.0-bin)
  packages+=(desktop-file-utils appstream lintian file)
  # A Wayland desktop for the Wayland tests: a headless sway, its bar for the
  # tray, the portals (gtk's gives the Access interface Screenshot needs),
  # PipeWire, foot as a program to scroll, and the drivers; installed with what Debian recommends beside them,
  # as a desktop that uses them has it.
  with_recommends=(sway swaybg xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk
    pipewire wireplumber wtype grim libwayland-dev foot)
fi
if [ "${1:-}" = "--desktops" ]; then
  # The desktop tests' rigs: a headless GNOME Shell and KWin with their portals,
  # Qt 5's Wayland plugin for the KDE portal, and each desktop's own screenshot
  # tool for the references; the KDE portal draws its dialogs with Plasma's QML
  # modules, and cannot answer without them, even when it shows none.
  packages+=(dbus dbus-x11 libglib2.0-bin imagemagick python3 procps util-linux
    xdg-desktop-portal pipewire wireplumber libwayland-dev
    gnome-shell xdg-desktop-portal-gnome gnome-screenshot
    kwin-wayland xdg-desktop-portal-kde qtwayland5 kde-spectacle plasma-workspace
    qml-module-qtquick-layouts qml-module-org-kde-kirigami2)
fi
if [ "${1:-}" = "--bench" ]; then
  packages+=(xvfb openbox xdotool imagemagick inotify-tools scrot maim libxcb-xtest0-dev)
fi

missing_of() {
  local p
  for p in "$@"; do
    [ -n "$p" ] || continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_full < <(missing_of "${with_recommends[@]:-}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_full[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]} ${missing_full[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_full[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing_full[@]}"
fi
