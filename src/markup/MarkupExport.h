#pragma once

#include "core/Result.h"
#include "core/ScaledImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel {

struct Platform;
class SaveLocationStore;

// What leaves the editor: the edited capture as a new file, the share file,
// and the discarding of a capture's saved copies.
namespace MarkupExport {

// The edited image comes with its PNG (with its density), encoded off the
// main thread; files are written under a temporary name and renamed into place.

// Writes the edited image as a new PNG file: into the save
// folder, or where a save dialog says when there is none or it cannot be
// entered. A failed write is shown; the path written, or absent.
std::optional<QString> saveEditedImage(Platform& platform, SaveLocationStore& saveLocation, const ScaledImage& edited,
                                       const QDateTime& now);

// Removes the capture's saved files (inside the save folder only) and clears
// the clipboard when it still holds one of the PNGs this capture put there;
// whatever the user copied since is left alone.
void discardCapture(Platform& platform, SaveLocationStore& saveLocation, const QStringList& savedFiles,
                    const std::vector<QByteArray>& ourClipboardPngs);

// "Screenshot-<seconds since 1970>.png" in the program's own temporary
// folder, which is removed when the program ends; the path, or absent.
std::optional<QString> writeShareFile(Platform& platform, const ScaledImage& edited, const QDateTime& now);

} // namespace MarkupExport
} // namespace quorvel
