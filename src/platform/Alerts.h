#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

enum class AlertStyle {
    informational,
    warning, // asks before something that cannot be undone
};

struct Alert {
    QString messageText;
    QString informativeText;
    QStringList buttons; // the first is the default
    AlertStyle style = AlertStyle::informational;
};

namespace ModalResponse {
constexpr int alertFirstButtonReturn = 1000;
constexpr int cancel = 0;
constexpr int ok = 1;
} // namespace ModalResponse

class Alerts {
public:
    virtual ~Alerts() = default;
    // Runs modally; answers alertFirstButtonReturn + the index of the button pressed.
    // Asked again for an alert still shown (the same texts), brings that one to
    // the front and answers cancel at once.
    virtual int runModal(const Alert& alert) = 0;
};

} // namespace quorvel
