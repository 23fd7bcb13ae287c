# What the GNOME and KDE rigs share: a private system bus, the media server,
# the portals, and the permission store seeded as a user's "Allow" leaves it.

bus_has_name() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

# A bus of our own where the desktop looks for the system's: nothing on it
# answers, as on a machine without logind, and nothing of the host's is reached.
start_system_bus() {
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$WORK/system-bus" --print-address=4 \
    4>"$WORK/system-bus-address" >"$WORK/system-bus.log" 2>&1 &
  PIDS+=($!)
  wait_for "the system bus" $STARTUP_BOUND test -s "$WORK/system-bus-address"
  export DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$WORK/system-bus-address")
}

screenshot_portal_ready() {
  gdbus introspect --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop |
    grep -q 'interface org.freedesktop.portal.Screenshot'
}

# PipeWire and its session manager for the ScreenCast portal, then the portals,
# which D-Bus starts for the desktop named in XDG_CURRENT_DESKTOP.
start_portals() {
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_SESSION_DESKTOP \
    XDG_RUNTIME_DIR HOME DBUS_SYSTEM_BUS_ADDRESS ${RIG_ENVIRONMENT:-}
  pipewire >"$WORK/pipewire.log" 2>&1 &
  PIDS+=($!)
  wait_for "PipeWire" $STARTUP_BOUND test -S "$XDG_RUNTIME_DIR/pipewire-0"
  wireplumber >"$WORK/wireplumber.log" 2>&1 &
  PIDS+=($!)
  wait_for "the Screenshot portal" $STARTUP_BOUND screenshot_portal_ready
}

permission_store() {
  gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method "org.freedesktop.impl.portal.PermissionStore.$1" "${@:2}"
}
# allow TABLE ID [APP]: what the portal writes when the user allows APP (a
# program outside a sandbox has the empty app id) and ticks "remember".
allow() { permission_store SetPermission "$1" true "$2" "${3:-}" "['yes']" >/dev/null; }
deny() { permission_store SetPermission "$1" true "$2" "${3:-}" "['no']" >/dev/null; }
# The permissions the store holds for TABLE ID.
permissions_of() { permission_store Lookup "$1" "$2" 2>/dev/null || true; }
