/*
 * Takes finished captures to the clipboard, the save folder, the history and the preview, in that
 * order. Trouble with the folder or with a file is told in an alert, and the history and preview
 * steps still run after it. The paths that were really written travel on to the preview, whose
 * callback hands them to the markup editor.
 */
#include "app/AppDelegate.h"

#include "capture/CaptureEngine.h"
#include "markup/MarkupEditorController.h"
#include "platform/Bookmarks.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QDir>

namespace quorvel {

namespace {
// The shared encoding, made here only when the flow did not make it already.
std::shared_ptr<const QByteArray> encoded(const ScaledImage& image)
{
    if (image.png)
        return image.png;
    // A failed encoding ends as a null pointer, which callers have to check before they use the
    // bytes.
    if (auto png = CaptureEngine::pngData(image.image, image.scale))
        return std::make_shared<const QByteArray>(std::move(*png));
    return nullptr;
}
} // namespace

void AppDelegate::putOnPasteboard(const std::vector<ScaledImage>& images)
{
    std::vector<PasteboardItem> items;
    // An image that cannot be encoded is left out, so the pasteboard may get fewer items than
    // there are images.
    for (const ScaledImage& image : images)
        if (auto png = encoded(image))
            items.push_back(PasteboardItem{{{PasteboardType::png, *png}}});
    // Returning here leaves the clipboard's present content alone when nothing could be encoded.
    if (items.empty())
        return;
    platform_.pasteboard.clearAndWrite(items);
}

void AppDelegate::deliver(const std::vector<ScaledImage>& input)
{
    if (input.empty())
        return;
    // Encode each image once; clipboard and files share the bytes.
    std::vector<ScaledImage> images = input;
    // With the bytes stored in the copies, encoded() returns at once when putOnPasteboard calls it
    // again.
    for (ScaledImage& image : images)
        image.png = encoded(image);
    // Refers into `images`, which must not change size from here on.
    const ScaledImage& main = images.front();

    UserDefaults& defaults = platform_.defaults;
    const bool clipboardOnly = defaults.boolValue("copyToClipboard");
    if (clipboardOnly) {
        putOnPasteboard(images);
    } else if (alsoCopyToClipboard()) {
        // With a save folder only the first image is copied, as the files hold the rest: three
        // images give one clipboard item and three files. Without a folder the clipboard gets all
        // three.
        if (saveLocation_.currentFolder())
            putOnPasteboard({main});
        else
            putOnPasteboard(images);
    }

    QStringList saved;
    if (!clipboardOnly && saveLocation_.currentFolder()) {
        const QString base = captureBaseName(now());
        const auto folder = saveLocation_.currentFolder();
        // Successful access is paired with stopAccessing below; writing and opening the files both
        // happen between the two.
        if (!folder || !platform_.bookmarks.startAccessing(*folder)) {
            runAlert(QStringLiteral("Could Not Access the Save Folder"),
                     QStringLiteral("The screenshot is still on the clipboard. Use \"Save To\u2026\" to choose the "
                                    "folder again."));
        } else {
            std::vector<Error> errors;
            for (std::size_t i = 0; i < images.size(); ++i) {
                const QString path = QDir(*folder).filePath(captureFileName(base, i));
                // A failure is collected and the loop goes on, so one bad image does not cost the
                // others their files.
                const Status written = images[i].png ? CaptureEngine::writePNGData(*images[i].png, path)
                                                     : Status(Error{"The image could not be encoded as PNG."});
                if (written)
                    saved << path;
                else
                    errors.push_back(written.error());
            }
            if (defaults.boolValue("openAfterCapture"))
                for (const QString& path : saved)
                    platform_.workspace.openFile(path);
            platform_.bookmarks.stopAccessing(*folder);
            // Only the first error is described. The count is added when something was saved, such
            // as "2 of 3 files were saved."
            if (!errors.empty()) {
                QString text = QString::fromStdString(errors.front().description) +
                               QStringLiteral("\nThe screenshot is still on the clipboard.");
                if (!saved.isEmpty())
                    text += QStringLiteral(" %1 of %2 files were saved.").arg(saved.size()).arg(images.size());
                runAlert(QStringLiteral("Could Not Save the Screenshot"), text);
            }
        }
    }

    // The history gets every image, even in clipboard-only mode or after a failed save.
    if (history_)
        for (const ScaledImage& image : images)
            history_->add(image, QDateTime::currentDateTimeUtc());

    QPointer<AppDelegate> weak(this);
    // The callback may run after this function has returned, so it holds copies instead of
    // references to the locals.
    const ScaledImage mainCapture = main;
    previewPresenter_.show(main.image, main.scale, [weak, mainCapture, saved] {
        if (weak)
            MarkupEditorController::open(weak->platform_, weak->saveLocation_, mainCapture, saved);
    });
}

} // namespace quorvel
