/*
 * Passes Qt's messages on as before and, after each, tests whether the X connection has broken,
 * calling the registered handler the first time it has.
 */
#include "DisplayLoss.h"

#include <QGuiApplication>
#include <QThread>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdio>

namespace quorvel {

namespace {
std::function<void()> lossHandler;
QtMessageHandler previousHandler = nullptr;
bool handled = false;

bool connectionBroken()
{
    // Messages from other threads leave `handled` unset, so a later one on the main thread can
    // still start the handler.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return false;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0;
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (!handled && lossHandler && connectionBroken()) {
        // Set before the call, since a message logged by the handler itself comes back through
        // here.
        handled = true;
        lossHandler();
    }
}
} // namespace

void DisplayLoss::onLoss(std::function<void()> handler)
{
    if (lossHandler)
        return;
    lossHandler = std::move(handler);
    previousHandler = qInstallMessageHandler(onMessage);
}

} // namespace quorvel
