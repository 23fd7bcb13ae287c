#pragma once

#include <string>
#include <vector>

namespace quorvel {

// Where Quorvel's two programs lie beside each other: the `quorvel` command,
// which links no Qt, and the tray program it turns into. Installed, they are
// <prefix>/bin/quorvel and <prefix>/libexec/quorvel/quorvel; in the build
// tree, build/quorvel and build/libexec/quorvel. Plain C++, for both.
class ProgramFiles {
public:
    // The places the tray program of the command at commandPath may have,
    // the installed one first.
    static std::vector<std::string> trayPrograms(const std::string& commandPath);
    // The command that starts the tray program at trayPath; trayPath itself
    // when it lies in neither layout.
    static std::string command(const std::string& trayPath);
};

} // namespace quorvel
