/*
 * Watches the whole application for windows being hidden and, as after a direct check(), tests
 * isIdle_ on a later turn of the event loop. The first test that holds runs then_ and ends the
 * watch.
 */
#include "IdleWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quorvel {

IdleWatch::IdleWatch(std::function<bool()> isIdle, std::function<void()> then, QObject* parent)
    : QObject(parent), isIdle_(std::move(isIdle)), then_(std::move(then))
{
    QCoreApplication::instance()->installEventFilter(this);
}

IdleWatch::~IdleWatch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void IdleWatch::check()
{
    if (done_ || checkPosted_)
        return;
    // Windows hidden in the same turn share one posted test.
    checkPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        checkPosted_ = false;
        if (done_ || !isIdle_())
            return;
        // Set first, so that a window hidden by then_ posts no further test.
        done_ = true;
        then_();
    });
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        check();
    return false;
}

} // namespace quorvel
