// The save folder's bookmark, as stored in the preferences.
#include "platform/xdg/FileBookmarks.h"

#include <QDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto record = quorvel::FileBookmarks::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (record && (record->path.isEmpty() || !QDir::isAbsolutePath(record->path)))
        std::abort();
    return 0;
}
