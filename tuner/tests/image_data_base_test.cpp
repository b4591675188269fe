/*
 * Exercises TImageDataBase, a cache that loads a picture by name from its base path plus an
 * optional sub-folder and hands each requester a copy through AssignIMAGE. Each test works in a
 * fresh skin folder with buttons and dialog sub-folders, used as the base path, and writes
 * single-colour PNGs so one pixel shows which file was read. The tests cover loading once, the
 * special name EMPTY, failures that are not remembered, a key that is the case-sensitive name
 * alone, base path normalisation, and pictures already decoded by a TSkinPrefetch. The
 * process-wide ImageDataBase() instance is checked last.
 */
#include "tuner/widgets/image_data_base.h"

#include "tuner/widgets/skin_prefetch.h"

#include "testing/event_loop.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

using px::TImageDataBase;

namespace {

// Only the top-left pixel is read; every test picture is a single colour.
QColor colourOf(const QPixmap& p) { return p.toImage().pixelColor(0, 0); }

QPixmap solid(QColor colour, QSize size = {4, 3}) {
    QPixmap p(size);
    p.fill(colour);
    return p;
}

// A skin folder of its own, with the cache rooted there.
class ImageDataBaseTest : public ::testing::Test {
protected:
    // SetUp runs before each TEST_F, so every test starts with an empty cache rooted in its own
    // new folder.
    void SetUp() override {
        root_ = px::testing::makeTempDir(QStringLiteral("skin"));
        for (const char* sub : {"buttons", "dialog"}) QDir(root_).mkdir(QString::fromLatin1(sub));
        cache_.SetImageBasePath(root_);
    }

    // The picture is written as a real PNG file, so the cache must decode it from disk. An ASSERT
    // failure here returns from this helper only, not from the calling test.
    void writePicture(const QString& relative, QColor colour, QSize size = {4, 3}) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(root_ + QLatin1Char('/') + relative, "PNG"));
    }
    // Writes raw bytes, which lets the tests create empty or undecodable files.
    void writeBytes(const QString& relative, const QByteArray& bytes) {
        QFile f(root_ + QLatin1Char('/') + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QString root_;
    TImageDataBase cache_;
};

}  // namespace

// The first request reads the red file and caches it. Even after the file is overwritten with blue
// and then deleted, later requests still get red. One entry stays, recording the bare name and the
// full path.
TEST_F(ImageDataBaseTest, ANameIsLoadedOnceAndEveryTargetGetsItsOwnCopy) {
    writePicture(QStringLiteral("buttons/help-1.png"), Qt::red);
    QPixmap first;
    QPixmap second;
    cache_.AssignIMAGE(first, QStringLiteral("help-1.png"), QStringLiteral("buttons"));
    ASSERT_FALSE(first.isNull());

    // Once loaded, the file is not read again: replacing or removing it
    // changes nothing for later requests.
    writePicture(QStringLiteral("buttons/help-1.png"), Qt::blue);
    cache_.AssignIMAGE(second, QStringLiteral("help-1.png"), QStringLiteral("buttons"));
    QFile::remove(root_ + QStringLiteral("/buttons/help-1.png"));
    QPixmap third;
    cache_.AssignIMAGE(third, QStringLiteral("help-1.png"), QStringLiteral("buttons"));
    EXPECT_EQ(colourOf(second), QColor(Qt::red));
    EXPECT_EQ(colourOf(third), QColor(Qt::red));
    ASSERT_EQ(cache_.entries().size(), 1);
    EXPECT_EQ(cache_.entries()[0].ImageName, QStringLiteral("help-1.png"));
    EXPECT_EQ(cache_.entries()[0].ImagePath, root_ + QStringLiteral("/buttons/help-1.png"));

    // A target may change its copy without touching the cache or the others.
    first.fill(Qt::green);
    // Filling the first copy green leaves the second copy and the cached picture red, because each
    // target owns its copy.
    EXPECT_EQ(colourOf(second), QColor(Qt::red));
    EXPECT_EQ(colourOf(cache_.FindImage(QStringLiteral("help-1.png"))->Image), QColor(Qt::red));
}

TEST_F(ImageDataBaseTest, EmptyClearsTheTargetWithoutReadingAnything) {
    // EMPTY is a reserved name: the target is cleared to a null pixmap and no entry is made, even
    // though a file with that name exists.
    writePicture(QStringLiteral("EMPTY"), Qt::red);  // a file of that name is never read
    QPixmap target = solid(Qt::yellow);
    cache_.AssignIMAGE(target, QStringLiteral("EMPTY"));
    EXPECT_TRUE(target.isNull());
    EXPECT_TRUE(cache_.entries().isEmpty());
}

// Four names are tried: a missing file, a zero-byte file, bytes that do not decode, and a
// directory named like a picture. Each one leaves the target's yellow picture untouched and adds
// no entry. Because the failure is not cached, the picture is found once the file appears.
TEST_F(ImageDataBaseTest, AMissingOrEmptyPictureLeavesTheTargetAndIsLookedForAgain) {
    writeBytes(QStringLiteral("dialog/empty.png"), QByteArray());
    writeBytes(QStringLiteral("dialog/garbage.png"), QByteArray("\x89PNG not really", 15));
    QDir(root_).mkpath(QStringLiteral("dialog/folder.png"));
    for (const char* name : {"missing.png", "empty.png", "garbage.png", "folder.png"}) {
        SCOPED_TRACE(name);
        QPixmap target = solid(Qt::yellow);
        cache_.AssignIMAGE(target, QString::fromLatin1(name), QStringLiteral("dialog"));
        EXPECT_EQ(colourOf(target), QColor(Qt::yellow));  // the form's own picture stays
        EXPECT_EQ(cache_.FindImage(QString::fromLatin1(name)), nullptr);
    }
    EXPECT_TRUE(cache_.entries().isEmpty());

    // The file turns up later: the next request finds it.
    writePicture(QStringLiteral("dialog/missing.png"), Qt::blue);
    QPixmap target = solid(Qt::yellow);
    cache_.AssignIMAGE(target, QStringLiteral("missing.png"), QStringLiteral("dialog"));
    EXPECT_EQ(colourOf(target), QColor(Qt::blue));
    EXPECT_EQ(cache_.entries().size(), 1);
}

// The dialog request gets the red buttons picture, because the key is the name only and the first
// request filled it. "Close-1.png" differs only in case, so it is a separate entry. "CLOSE-1.png"
// matches neither entry.
TEST_F(ImageDataBaseTest, TheSubFolderIsNotPartOfTheKeyButLetterCaseIs) {
    writePicture(QStringLiteral("buttons/close-1.png"), Qt::red);
    writePicture(QStringLiteral("dialog/close-1.png"), Qt::blue);
    QPixmap mainWindows;
    QPixmap dialogs;
    cache_.AssignIMAGE(mainWindows, QStringLiteral("close-1.png"), QStringLiteral("buttons"));
    cache_.AssignIMAGE(dialogs, QStringLiteral("close-1.png"), QStringLiteral("dialog"));
    EXPECT_EQ(colourOf(dialogs), QColor(Qt::red));  // the first request decided

    writePicture(QStringLiteral("dialog/Close-1.png"), Qt::green);
    QPixmap otherCase;
    cache_.AssignIMAGE(otherCase, QStringLiteral("Close-1.png"), QStringLiteral("dialog"));
    EXPECT_EQ(colourOf(otherCase), QColor(Qt::green));
    EXPECT_EQ(cache_.entries().size(), 2);
    EXPECT_EQ(cache_.FindImage(QStringLiteral("CLOSE-1.png")), nullptr);
}

// With no sub-folder given, the file is read from the base folder itself, and its 18 by 18 size
// carries over to the target.
TEST_F(ImageDataBaseTest, ThePictureOfTheBaseFolderItselfNeedsNoSubFolder) {
    writePicture(QStringLiteral("radio-checked.png"), Qt::magenta, {18, 18});
    QPixmap target;
    cache_.AssignIMAGE(target, QStringLiteral("radio-checked.png"));
    EXPECT_EQ(target.size(), QSize(18, 18));
    EXPECT_EQ(cache_.entries()[0].ImagePath, root_ + QStringLiteral("/radio-checked.png"));
}

// Whether or not the given path ends with a slash, basePath ends with exactly one slash. Every
// change of the base path empties the cache.
TEST_F(ImageDataBaseTest, TheBasePathGetsItsSeparatorAndEmptiesTheCache) {
    struct Case {
        QString given;
        QString expected;
    };
    const Case cases[] = {{QStringLiteral("/opt/px/Images/0409"), QStringLiteral("/opt/px/Images/0409/")},
                          {QStringLiteral("/opt/px/Images/0409/"), QStringLiteral("/opt/px/Images/0409/")}};
    for (const Case& c : cases) {
        // Each pass points the cache back at the test folder and reloads one entry, so the
        // emptying by the next SetImageBasePath can be seen.
        writePicture(QStringLiteral("buttons/min-1.png"), Qt::red);
        cache_.SetImageBasePath(root_);
        QPixmap target;
        cache_.AssignIMAGE(target, QStringLiteral("min-1.png"), QStringLiteral("buttons"));
        ASSERT_EQ(cache_.entries().size(), 1);

        cache_.SetImageBasePath(c.given);
        EXPECT_EQ(cache_.basePath(), c.expected);
        EXPECT_TRUE(cache_.entries().isEmpty());
    }
    // The loop's last case left the base path set, and the empty string leaves that value
    // unchanged.
    cache_.SetImageBasePath(QString());  // not a folder: ignored
    EXPECT_EQ(cache_.basePath(), QStringLiteral("/opt/px/Images/0409/"));
}

TEST_F(ImageDataBaseTest, APictureDecodedAheadIsNotReadAgainAndTheRestAreReadAsBefore) {
    writePicture(QStringLiteral("dialog/ahead.png"), Qt::red, {6, 5});
    writeBytes(QStringLiteral("dialog/broken.png"), "not a picture");
    writePicture(QStringLiteral("buttons/later.png"), Qt::green);
    auto prefetch = std::make_shared<px::TSkinPrefetch>(
        QStringList{root_ + QStringLiteral("/dialog/ahead.png"), root_ + QStringLiteral("/dialog/broken.png")});
    cache_.SetPrefetch(prefetch);
    // Events are pumped until the prefetch reports both files tried, including the broken one. The
    // ASSERT stops the test if that never happens.
    ASSERT_TRUE(px::testing::processEventsUntil([&] { return prefetch->decodedCount() >= 2; })) << "the pictures ahead were not decoded";
    // Changed on disk after it was decoded: the decoded picture is the one used.
    writePicture(QStringLiteral("dialog/ahead.png"), Qt::blue, {6, 5});

    QPixmap ahead;
    cache_.AssignIMAGE(ahead, QStringLiteral("ahead.png"), QStringLiteral("dialog"));
    EXPECT_EQ(ahead.size(), QSize(6, 5));
    EXPECT_EQ(colourOf(ahead), QColor(Qt::red));
    QPixmap later;
    cache_.AssignIMAGE(later, QStringLiteral("later.png"), QStringLiteral("buttons"));
    EXPECT_EQ(colourOf(later), QColor(Qt::green));
    // What did not decode ahead is read as ever: still nothing, nothing kept.
    QPixmap broken = solid(Qt::yellow);
    cache_.AssignIMAGE(broken, QStringLiteral("broken.png"), QStringLiteral("dialog"));
    EXPECT_EQ(colourOf(broken), QColor(Qt::yellow));
    EXPECT_EQ(cache_.FindImage(QStringLiteral("broken.png")), nullptr);
    // A picture that is gone from disk is not given, decoded or not.
    writePicture(QStringLiteral("dialog/gone.png"), Qt::red);
    auto second = std::make_shared<px::TSkinPrefetch>(QStringList{root_ + QStringLiteral("/dialog/gone.png")});
    cache_.SetPrefetch(second);
    ASSERT_TRUE(px::testing::processEventsUntil([&] { return second->decodedCount() >= 1; })) << "the picture ahead was not decoded";
    // The file is deleted after it was decoded. The request still leaves the target yellow, so a
    // decoded picture is given only while its file exists.
    ASSERT_TRUE(QFile::remove(root_ + QStringLiteral("/dialog/gone.png")));
    QPixmap gone = solid(Qt::yellow);
    cache_.AssignIMAGE(gone, QStringLiteral("gone.png"), QStringLiteral("dialog"));
    EXPECT_EQ(colourOf(gone), QColor(Qt::yellow));
    cache_.SetPrefetch(nullptr);
}

// A plain TImageDataBase starts at the program's folder with a trailing slash. ImageDataBase()
// returns the same object on every call, rooted at Images/0409 below the program's folder.
TEST(ImageDataBaseInstance, StartsAtTheSkinFolderBesideTheProgram) {
    EXPECT_EQ(TImageDataBase().basePath(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(px::ImageDataBase().basePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/Images/0409/"));
    EXPECT_EQ(&px::ImageDataBase(), &px::ImageDataBase());
}
