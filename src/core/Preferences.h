#pragma once

namespace quorvel {

// A Boolean preference: its key, and what a reader answers when no value is
// stored. `trueUnlessFalse` keys also read true for a stored non-Boolean.
struct BoolPreference {
    const char* key;
    bool defaultValue;
    bool trueUnlessFalse = false;
};

struct DataPreference {
    const char* key;
};

// Every key the program stores, with its type and default. Values are read
// afresh at each use; nothing else spells a key.
namespace Preferences {
inline constexpr BoolPreference copyToClipboard{"copyToClipboard", false};
inline constexpr BoolPreference alsoCopyToClipboard{"alsoCopyToClipboard", true, true};
inline constexpr BoolPreference openAfterCapture{"openAfterCapture", false};
inline constexpr BoolPreference windowShadow{"windowShadow", true, true};
inline constexpr BoolPreference didAskLaunchAtLogin{"didAskLaunchAtLogin", false};
inline constexpr BoolPreference didExplainDesktopShortcuts{"didExplainDesktopShortcuts", false};
inline constexpr BoolPreference didOfferDesktopShortcuts{"didOfferDesktopShortcuts", false};
inline constexpr BoolPreference didExplainMissingTray{"didExplainMissingTray", false};
// The area overlay's magnifier at every moment, not only while Z is held.
inline constexpr BoolPreference alwaysShowMagnifier{"alwaysShowMagnifier", false};
inline constexpr DataPreference saveFolderBookmark{"saveFolderBookmark"};
// The screen-cast portal's token for starting the next session without asking.
inline constexpr DataPreference screenCastRestoreToken{"screenCastRestoreToken"};
} // namespace Preferences

} // namespace quorvel
