// History file names: a name that parses is the one its date is written as,
// only our own temporaries count as left-overs, and a companion's name is its
// capture's name and one of the kinds.
#include "core/AtomicFile.h"
#include "history/CaptureHistoryStore.h"

#include <cstdlib>

using quorvel::CaptureHistoryStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256)
        return 0;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto date = CaptureHistoryStore::parseName(name))
        if (CaptureHistoryStore::fileName(*date) != name)
            std::abort();
    if (CaptureHistoryStore::isLeftoverName(name) &&
        (!name.startsWith(QLatin1Char('.')) || !quorvel::AtomicFile::isTemporaryName(name)))
        std::abort();
    if (const auto owner = CaptureHistoryStore::companionOwner(name))
        if (!CaptureHistoryStore::parseName(*owner) || !name.startsWith(*owner + QLatin1Char('.')) ||
            !CaptureHistoryStore::companionKinds().contains(name.mid(owner->size() + 1)))
            std::abort();
    return 0;
}
