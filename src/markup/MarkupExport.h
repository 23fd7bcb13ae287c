#pragma once

#include "core/Result.h"
#include "core/ScaledImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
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

// What a write ends with, on the main thread: the path written, or absent.
using Written = std::function<void(std::optional<QString> path)>;

// Writes the edited image as a new PNG file: into the save
// folder, or where a save dialog says when there is none or it cannot be
// entered. The file is written off the main thread; a failed write is shown.
void saveEditedImage(Platform& platform, SaveLocationStore& saveLocation, const ScaledImage& edited,
                     const QDateTime& now, Written done);

// Removes the capture's saved files (inside the save folder only) and clears
// the clipboard when it still holds one of the PNGs this capture put there;
// whatever the user copied since is left alone.
void discardCapture(Platform& platform, SaveLocationStore& saveLocation, const QStringList& savedFiles,
                    const std::vector<QByteArray>& ourClipboardPngs);

// "Screenshot-<seconds since 1970>.png" in the program's own temporary
// folder, which is removed when the program ends, written off the main thread.
void writeShareFile(Platform& platform, const ScaledImage& edited, const QDateTime& now, Written done);

} // namespace MarkupExport
} // namespace quorvel
