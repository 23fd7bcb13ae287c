// quorvel-reader IMAGE DOCUMENT: recognises the text and codes of one
// capture into its document, for the tray program's background reading.
// Exits 0 once the document is written; otherwise says why on standard error.
#include "reader/CaptureReader.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
std::atomic<bool> stop{false};
void stopReading(int) { stop.store(true); }
} // namespace

int main(int argc, char** argv)
{
    // Reading must never slow a capture or anything else on the desktop: it
    // runs only on processor time no one else wants.
    const sched_param idle{};
    sched_setscheduler(0, SCHED_IDLE, &idle);
    // The tray stops its reader while it captures; should the tray die
    // then, the stopped reader must not stay behind for good.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        return 1;
    // Told to stop (the program ends), it ends as soon as Tesseract looks up,
    // never halfway through writing.
    struct sigaction action{};
    action.sa_handler = stopReading;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    if (argc != 3) {
        std::fputs("usage: quorvel-reader IMAGE DOCUMENT\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const auto read = quorvel::CaptureReader::readInto(QString::fromLocal8Bit(argv[1]),
                                                        QString::fromLocal8Bit(argv[2]), &stop);
    if (!read) {
        std::fprintf(stderr, "quorvel-reader: %s\n", read.error().description.c_str());
        return 1;
    }
    return 0;
}
