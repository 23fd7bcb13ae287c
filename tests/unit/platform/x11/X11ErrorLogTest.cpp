// X errors named by their request, each kind logged once.
#include "platform/x11/X11ErrorLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;

namespace {
// An extension with major opcode 130 whose errors start at 128. Names are found by position: minor
// opcode 4 is "GetImage", and error 128 - 128 = 0 is "BadSeg".
X11ErrorLog::Extension shm()
{
    return {"MIT-SHM", 130, 128, {"QueryVersion", "Attach", "Detach", "PutImage", "GetImage"}, {"BadSeg"}};
}

// The sequence is fixed at 77 so that the expected texts can spell it out.
xcb_generic_error_t error(std::uint8_t code, std::uint8_t major, std::uint16_t minor, std::uint32_t resource = 0x400001)
{
    xcb_generic_error_t e{};
    e.error_code = code;
    e.major_code = major;
    e.minor_code = minor;
    e.resource_id = resource;
    e.full_sequence = 77;
    return e;
}
} // namespace

TEST(X11ErrorLog, NamesTheRequestAndTheError)
{
    // Composite is given no error names of its own, so its rows show core errors joined to an
    // extension's request. The sink does nothing, as describe() only returns text.
    const X11ErrorLog log({shm(), {"Composite", 140, 0, {"QueryVersion", "RedirectWindow"}, {}}}, [](const std::string&) {});
    const struct {
        xcb_generic_error_t error;
        const char* text;
    } rows[] = {
        {error(3, 14, 0), "BadWindow from GetGeometry (resource 0x400001, sequence 77)"},
        {error(8, 73, 0), "BadMatch from GetImage (resource 0x400001, sequence 77)"},
        {error(10, 130, 1), "BadAccess from MIT-SHM Attach (resource 0x400001, sequence 77)"},
        {error(128, 130, 4, 0x1234), "BadSeg from MIT-SHM GetImage (resource 0x1234, sequence 77)"},
        {error(9, 140, 1), "BadDrawable from Composite RedirectWindow (resource 0x400001, sequence 77)"},
        // Numbers where no name is known.
        {error(11, 140, 9), "BadAlloc from Composite request 9 (resource 0x400001, sequence 77)"},
        {error(2, 120, 0), "BadValue from request 120 (resource 0x400001, sequence 77)"},
        {error(200, 150, 3), "error 200 from request 150.3 (resource 0x400001, sequence 77)"},
    };
    // The last rows fall back to numbers piece by piece: a known extension keeps its name, request
    // 120 stands alone, and 150 with minor 3 becomes "150.3".
    for (const auto& r : rows)
        EXPECT_EQ(log.describe(r.error), r.text) << r.text;
}

TEST(X11ErrorLog, LogsEachKindOnce)
{
    std::vector<std::string> lines;
    X11ErrorLog log({shm()}, [&](const std::string& line) { lines.push_back(line); });
    // A kind is the error code with the major and minor opcodes. The resource is no part of it, or
    // every new window would add a line.
    EXPECT_TRUE(log.report(error(3, 14, 0, 0x1)));
    EXPECT_FALSE(log.report(error(3, 14, 0, 0x2))) << "another window, the same kind";
    EXPECT_TRUE(log.report(error(9, 14, 0))) << "another error of the same request";
    EXPECT_TRUE(log.report(error(128, 130, 4)));
    EXPECT_TRUE(log.report(error(128, 130, 2))) << "another request of the same extension";
    EXPECT_FALSE(log.report(error(128, 130, 4)));
    ASSERT_EQ(lines.size(), 4u);
    // The comma after 0x1 ends the number, so the line must come from the first report, not from
    // the repeat with 0x2.
    EXPECT_NE(lines[0].find("BadWindow from GetGeometry (resource 0x1,"), std::string::npos) << lines[0];
}
