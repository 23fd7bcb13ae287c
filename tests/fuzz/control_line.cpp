// A line on the control socket: what is accepted is exactly a message we send.
#include "app/CommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using quorvel::CommandLine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const auto parsed = CommandLine::parseMessage(line))
        if (CommandLine::message(*parsed) != line)
            std::abort();
    return 0;
}
