#pragma once

#include "recognition/CaptureInsight.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace quorvel {

struct Platform;

// The editor's commands on what its capture says: "Copy Text", "Copy Code",
// "Open Link" and "Hide Personal Data". They appear once the capture's text
// has been read, each only when there is something for it to act on.
class EditorTextActions : public QObject {
    Q_OBJECT
public:
    using Propose = std::function<void(const std::vector<QRect>& nativeBoxes)>;
    EditorTextActions(QMenu* menu, Platform& platform, Propose propose, QObject* parent = nullptr);

    void setInsight(const CaptureInsight& insight);
    bool hasInsight() const { return insight_.has_value(); }

    QAction* copyText() const { return copyText_; }
    QAction* copyCode() const { return copyCode_; }
    QAction* openLink() const { return openLink_; }
    QAction* hidePersonalData() const { return hidePersonalData_; }

private:
    void copy(const QString& text);
    std::optional<CaptureInsight::Code> firstCode(bool webLink) const;

    Platform& platform_;
    Propose propose_;
    std::optional<CaptureInsight> insight_;
    QAction* copyText_ = nullptr;
    QAction* copyCode_ = nullptr;
    QAction* openLink_ = nullptr;
    QAction* hidePersonalData_ = nullptr;
};

} // namespace quorvel
