#pragma once

#include "platform/Screens.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <string>

class QScreen;

namespace quorvel {

// Qt's screens in global space, the one conversion both backends share: Qt
// places each screen at its top-left in the window system's coordinates and
// sizes it in points, so y is flipped against the primary's bottom edge.
class QtScreenGeometry {
public:
    // The screens, primary first; `idOf` names each one as the capture backend does.
    static ScreenList current(const std::function<std::uint32_t(const QScreen&)>& idOf);
    static QRect toWindowGeometry(const Rect& global);
    // A stable identifier made from a display's name, kept clear of the
    // small numbers window systems give outputs.
    static std::uint32_t identifierForName(const std::string& name);
};

} // namespace quorvel
