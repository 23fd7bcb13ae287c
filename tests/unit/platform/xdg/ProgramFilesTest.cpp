// The command finds its tray program, and the tray program names the command
// that starts it (for the login entry), in either layout.
#include "platform/xdg/ProgramFiles.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(ProgramFiles, TheCommandAndItsTrayProgramFindEachOther)
{
    struct Case {
        std::string command;
        std::vector<std::string> trays;
    } cases[] = {
        {"/usr/bin/quorvel", {"/usr/libexec/quorvel/quorvel", "/usr/bin/libexec/quorvel"}},
        {"/home/ann/src/quorvel/build/quorvel", {"/home/ann/src/quorvel/build/libexec/quorvel"}},
        // Only a file named quorvel is the command.
        {"/usr/bin/xquorvel", {}},
        {"quorvel", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramFiles::trayPrograms(c.command), c.trays) << c.command;
        for (const std::string& tray : c.trays)
            EXPECT_EQ(ProgramFiles::command(tray), c.command) << tray;
    }
    // A tray program in neither place is its own command.
    for (const char* alone : {"/opt/q/quorvel", "/usr/lib/quorvel/quorvel", "libexec/quorvel"})
        EXPECT_EQ(ProgramFiles::command(alone), alone);
}
