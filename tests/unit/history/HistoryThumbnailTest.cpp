/*
 * Checks the small image kept beside a history capture: when the loader takes it instead of
 * decoding the capture, how it is written and read, and when a missing one is added. The fixture
 * writes the capture in one colour and most kept thumbnails in another, so the middle pixel of a
 * result tells which file it came from.
 */
#include "history/HistoryThumbnail.h"

#include "codec/Png.h"
#include "codec/PngThumbnailDecoder.h"
#include "history/CaptureHistoryStore.h"
#include "history/ThumbnailLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {
// Both are fully opaque, so premultiplying changes nothing and the pixels can be compared exactly.
constexpr QRgb kCapture = 0xFFCC2233u, kKept = 0xFF22AA44u;

QByteArray solid(QSize size, QRgb colour)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return *Png::encode(Image::fromQImage(img), 1.0);
}

class KeptThumbnail : public ::testing::Test {
protected:
    KeptThumbnail()
    {
        QFile f(entry);
        // EXPECT and not ASSERT, which returns from the function and so does not compile in a
        // constructor.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(solid({800, 450}, kCapture));
    }
    void keep(const QByteArray& bytes)
    {
        QFile f(thumb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A null image gives 0, which is neither of the two colours, so a failed load shows up as a
    // mismatch.
    static QRgb colourOf(const QImage& image) { return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2); }

    QTemporaryDir tmp;
    // The name has to be a history time, because the loader keeps thumbnails only for such files.
    // The companion's path below is derived from it, so the order of these members matters.
    QString entry = tmp.filePath(QStringLiteral("2025-03-03 14-01-09-000.png"));
    QString thumb = CaptureHistoryStore::companionPath(entry, HistoryThumbnail::kind());
};
} // namespace

// The kept thumbnail stands in for the capture only when it is one of this
// capture, as new as it, and large enough for the tile; else the capture is
// decoded and a thumbnail made to keep.
TEST_F(KeptThumbnail, IsUsedOnlyWhenItFits)
{
    const QSize box = HistoryThumbnail::pixelBox();
    // The sizes in the cases rest on this box. The capture of 800 by 450 is limited by the width:
    // 368 / 800 is 0.46, and 450 * 0.46 is 207, hence 368 by 207.
    ASSERT_EQ(box, QSize(368, 268));
    struct Case {
        const char* name;
        // Puts the thumbnail's path into the state to be tested. A kept image of 100 by 56 is too
        // small for the full box but covers the 60 by 34 or so that a tile of 60 by 60 needs.
        std::function<void()> make;
        QSize box;
        bool used;
    } cases[] = {
        {"fitting", [&] { keep(solid({368, 207}, kKept)); }, box, true},
        {"fittingASmallerTile", [&] { keep(solid({368, 207}, kKept)); }, {184, 134}, true},
        {"tooSmallForTheTile", [&] { keep(solid({100, 56}, kKept)); }, box, false},
        {"smallButEnoughForASmallTile", [&] { keep(solid({100, 56}, kKept)); }, {60, 60}, true},
        {"anotherShape", [&] { keep(solid({368, 368}, kKept)); }, box, false},
        {"largerThanTheCapture", [&] { keep(solid({1600, 900}, kKept)); }, box, false},
        {"olderThanTheCapture", [&] {
             keep(solid({368, 207}, kKept));
             QFile f(thumb);
             // ReadWrite leaves the bytes in place, where WriteOnly alone would empty the file and
             // the case would no longer be about its age.
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(QFileInfo(entry).lastModified().addSecs(-10), QFileDevice::FileModificationTime));
         }, box, false},
        {"notAPng", [&] { keep("\x89PNG\r\n\x1a\n and nothing more"); }, box, false},
        {"aLinkToOne", [&] {
             const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere.png"));
             QFile f(elsewhere);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(solid({368, 207}, kKept));
             f.close();
             ASSERT_TRUE(QFile::link(elsewhere, thumb));
         }, box, false},
        {"missing", [] {}, box, false},
    };
    for (const Case& c : cases) {
        QFile::remove(thumb);
        c.make();
        const ThumbnailLoader::Loaded loaded = ThumbnailLoader::load(entry, c.box);
        EXPECT_EQ(colourOf(loaded.image), c.used ? kKept : kCapture) << c.name;
        // The result has the same size whether it came from the kept thumbnail or from the
        // capture.
        EXPECT_EQ(loaded.image.size(), PngThumbnailDecoder::fittedSize({800, 450}, c.box)) << c.name;
        // An image to keep is handed back only when the capture had to be decoded.
        EXPECT_EQ(loaded.toKeep.isNull(), c.used) << c.name;
        if (!c.used) {
            EXPECT_EQ(loaded.toKeep.size(), QSize(368, 207)) << c.name << ": the size the tiles need at 2x";
        }
    }
}

TEST_F(KeptThumbnail, IsMadeFromTheCaptureAndWrittenBesideIt)
{
    // The colour differs from the file on disk, so reading it back shows that the thumbnail came
    // from the image passed in. The shape is the same 16:9, so the size is again 368 by 207.
    QImage capture(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    capture.fill(kKept);
    ASSERT_TRUE(HistoryThumbnail::writeFor(entry, Image::fromQImage(capture)).ok());
    const QImage read = HistoryThumbnail::read(entry, HistoryThumbnail::pixelBox());
    EXPECT_EQ(read.size(), QSize(368, 207));
    EXPECT_EQ(colourOf(read), kKept);
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Hidden | QDir::Files).size() == 2) << "no temporary file left";

    // A capture removed while its thumbnail was being written takes the thumbnail along.
    QFile::remove(entry);
    // A capture that is gone is no error for the writer; it reports success and leaves no
    // thumbnail behind.
    ASSERT_TRUE(HistoryThumbnail::writeFor(entry, Image::fromQImage(capture)).ok());
    EXPECT_FALSE(QFile::exists(thumb));
}

TEST_F(KeptThumbnail, TheLoaderWritesAMissingOneForAHistoryEntryOnly)
{
    const QString other = tmp.filePath(QStringLiteral("Screenshot.png"));
    // The same bytes under a name that is no history time, so only the name can make the
    // difference.
    ASSERT_TRUE(QFile::copy(entry, other));
    ThumbnailLoader loader(2);
    QObject receiver;
    int answers = 0;
    for (const QString& path : {entry, other})
        loader.request(path, {184, 134}, &receiver, [&](const QImage& image) { answers += !image.isNull(); });
    ASSERT_TRUE(loader.waitForIdle(30000));
    // The callbacks are delivered through this thread's events, so waiting for the loader alone
    // would not be enough to count them.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(colourOf(HistoryThumbnail::read(entry, HistoryThumbnail::pixelBox())), kCapture);
    EXPECT_FALSE(QFile::exists(CaptureHistoryStore::companionPath(other, HistoryThumbnail::kind())));
}
