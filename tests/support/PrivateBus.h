/*
 * Starts a dbus-daemon as a child process, reads the address it prints, and ends it with the
 * object.
 */
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace quorvel::test {

// A session bus of the test's own; `address` stays empty without dbus-daemon.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // Without forking, the daemon stays the direct child that the destructor kills, and
        // descriptor 1 puts the address on the output that is read below.
        process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                QStringLiteral("--print-address=1")});
        if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(5000))
            return;
        address = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    QString address;

private:
    QProcess process_;
};

} // namespace quorvel::test
