// The `quorvel` command. It links no Qt, so a command for the running
// instance is forwarded before a GUI library is even loaded; a start that
// must become the instance, or run a command once, turns into the tray
// program installed beside it (same process, same arguments).
#include "app/launcher/Launch.h"
#include "platform/xdg/ProgramFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// This executable's path, from the kernel rather than argv[0].
std::string ownPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    using quorvel::Launch;
    const quorvel::CommandLine::Invocation invocation =
        quorvel::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> status = Launch::answer(invocation))
        return *status;
    // Without a display the tray program says what is missing; with one, a
    // running instance may take the command at once.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::unique_ptr<quorvel::InstanceEndpoint> none;
    if ((display && *display) || (wayland && *wayland)) {
        if (const std::optional<int> status = Launch::reach(invocation, Launch::Scope::forwardOnly, &none))
            return *status;
    }

    const std::string self = ownPath();
    const std::vector<std::string> trays = quorvel::ProgramFiles::trayPrograms(self);
    for (const std::string& tray : trays) {
        ::execv(tray.c_str(), argv);
        if (errno != ENOENT) {
            std::fprintf(stderr, "Quorvel: cannot start %s: %s\n", tray.c_str(), std::strerror(errno));
            return 1;
        }
    }
    const std::string& expected = trays.empty() ? self : trays.front();
    std::fprintf(stderr, "Quorvel: its tray program is missing (%s).\n", expected.c_str());
    return 1;
}
