/*
 * Builds a full set of doubles around one shared queue and hands them to a Platform, so a test can
 * set up or inspect a double directly while the code under test reaches it through platform. The
 * constructor then describes one display to both the screens and the capture double.
 */
#pragma once

#include "FakeBookmarks.h"
#include "FakeCaptureService.h"
#include "FakeDesktopShortcuts.h"
#include "FakeHotKeyService.h"
#include "FakeLoginItemService.h"
#include "FakePasteboard.h"
#include "FakeScreens.h"
#include "FakeStandardPaths.h"
#include "FakeStatusItem.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"
#include "ScriptedAlerts.h"
#include "ScriptedPanels.h"
#include "VirtualMainQueue.h"

#include "platform/Platform.h"

namespace quorvel::test {

// Every service as a double, wired into one Platform.
struct FakePlatform {
    VirtualMainQueue mainQueue; // first: the doubles below answer through it
    FakeScreens screens;
    FakeCaptureService capture{mainQueue};
    FakeHotKeyService hotKeys{mainQueue};
    FakeLoginItemService loginItem;
    MemoryUserDefaults defaults;
    FakeBookmarks bookmarks;
    FakeStandardPaths paths;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    ScriptedAlerts alerts;
    ScriptedPanels panels;
    FakeStatusItem statusItem;
    FakeDesktopShortcuts desktopShortcuts;
    // Declared last because members are initialised in order of declaration: the doubles it is
    // given already exist.
    Platform platform{screens,    capture,   hotKeys, loginItem, defaults,  bookmarks,       paths,
                      pasteboard, workspace, alerts,  panels,    mainQueue, statusItem, desktopShortcuts};

    // One 2× display of 1440 × 900 points, id 1.
    FakePlatform()
    {
        screens.list.screens = {FakeScreens::make(0, 0, 1440, 900, 2.0, 1)};
        screens.list.main = screens.list.screens.front();
        // Same id and size as the screen above, in points, not the 2880 × 1800 pixels that the 2×
        // scale makes of them.
        capture.content.displays = {{1, 1440, 900}};
    }
};

} // namespace quorvel::test
