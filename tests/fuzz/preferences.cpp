// The preferences file: whatever parses must survive a save and a re-read.
#include "platform/xdg/JsonUserDefaults.h"

#include <cmath>
#include <cstdlib>

using quorvel::JsonUserDefaults;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > std::size_t(JsonUserDefaults::kMaxFileBytes))
        return 0;
    const auto values = JsonUserDefaults::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!values)
        return 0;
    for (const auto& [key, value] : *values)
        if (const double* d = std::get_if<double>(&value); d && !std::isfinite(*d))
            return 0; // JSON has no spelling for these
    const auto again = JsonUserDefaults::parse(JsonUserDefaults::serialize(*values));
    if (!again || *again != *values)
        std::abort(); // a save would change the preferences
    return 0;
}
