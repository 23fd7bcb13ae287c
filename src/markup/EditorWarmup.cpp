#include "EditorWarmup.h"

#include "platform/MainQueue.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>

namespace quorvel {

namespace {
// What the toolbar's buttons write, so that their glyphs are loaded too.
const QString kSample = QStringLiteral("SMLCopySaveDone");
constexpr double kRest = 0.002;
} // namespace

EditorWarmup::EditorWarmup(MainQueue& queue) : queue_(queue) {}

void EditorWarmup::start(qreal devicePixelRatio)
{
    if (started_)
        return;
    started_ = true;
    ratio_ = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    fonts_ = {QApplication::font("QToolButton"), QApplication::font("QPushButton")};
    // The font system's configuration and list are the process's, read on
    // any thread; a font's engine is kept per thread, so the toolbar's come
    // on the main thread.
    queue_.runInBackground([] { (void)QFontDatabase::families(); }, life_.guard([this] { next(); }));
}

void EditorWarmup::next()
{
    if (!named_) {
        icons_ = MarkupToolbar::iconNames();
        named_ = true;
    } else if (!fonts_.empty()) {
        (void)QFontMetrics(fonts_.back()).boundingRect(kSample);
        fonts_.pop_back();
    } else if (!icons_.empty()) {
        const MarkupToolbar::IconName& name = icons_.back();
        const int side = MarkupToolbar::kIconSize;
        (void)MarkupToolbar::icon(name.theme, name.resource).pixmap(QSize(side, side), ratio_);
        icons_.pop_back();
    }
    // After a short rest rather than at once, so that the loop waits for
    // input between the pieces instead of running them back to back.
    if (!done())
        queue_.asyncAfter(kRest, life_.guard([this] { next(); }));
}

} // namespace quorvel
