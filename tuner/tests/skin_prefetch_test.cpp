// The skin pictures decoded ahead on workers: the same images as a direct
// read, each handed out once, and nothing to wait for where nothing comes.
#include "tuner/widgets/skin_prefetch.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

using px::TSkinPrefetch;

namespace {

// The reference read: every image in the file in order (an icon can hold several), stopping at the
// first null image or when there is no next one.
QList<QImage> readDirectly(const QString& file) {
    QList<QImage> images;
    QImageReader reader(file);
    do {
        QImage image = reader.read();
        // A file that fails on its first read gives an empty list.
        if (image.isNull()) break;
        images.append(image);
    } while (reader.jumpToNextImage());
    return images;
}

QString skin() { return px::testing::programDir() + QStringLiteral("/Images/0409"); }

}  // namespace

TEST(SkinPrefetch, GivesTheImagesOfADirectReadOnceEach) {
    const QString buttons = skin() + QStringLiteral("/buttons");
    const QString background = skin() + QStringLiteral("/dialog/mainback.png");
    const QString icon = skin() + QStringLiteral("/icons/mainicon.ico");
    QStringList files;
    // Every PNG in the buttons folder; the check that follows requires more than ten of them.
    for (const QString& name : QDir(buttons).entryList({QStringLiteral("*.png")}, QDir::Files)) files << buttons + QLatin1Char('/') + name;
    ASSERT_GT(files.size(), 10);
    files << background << icon;

    // The prefetch is given a folder, a single picture and an icon file.
    TSkinPrefetch prefetch({buttons, background, icon});
    for (const QString& file : files) {
        const QList<QImage> expected = readDirectly(file);
        ASSERT_FALSE(expected.isEmpty()) << qPrintable(file);
        // Asked for by the path the cache builds (a doubled separator).
        QString asked = file;
        // The take must still find the file when it is asked for with this doubled separator.
        asked.replace(QStringLiteral("/Images/0409/"), QStringLiteral("/Images/0409//"));
        const QList<QImage> got = prefetch.take(asked);
        ASSERT_EQ(got.size(), expected.size()) << qPrintable(file);
        for (qsizetype i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << qPrintable(file) << " image " << i;
        // Asking again by the plain path gives nothing, because the images were handed out once
        // whatever spelling asked for them.
        EXPECT_TRUE(prefetch.take(file).isEmpty()) << qPrintable(file) << " was given out twice";
    }
    // Every PNG in the folder plus the two single files were decoded, one count for each file.
    EXPECT_EQ(prefetch.decodedCount(), files.size());
}

TEST(SkinPrefetch, AFolderStandsForItsPngFilesWhateverTheCaseOfTheSuffix) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("prefetch"));
    QImage picture(5, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // All three files are valid PNG data, so only the suffix decides which of them belong to the
    // folder.
    for (const char* name : {"lower.png", "upper.PNG", "picture.txt"})
        ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + QLatin1String(name), "PNG"));

    TSkinPrefetch prefetch({folder});
    EXPECT_EQ(prefetch.take(folder + QStringLiteral("/lower.png")).size(), 1);
    EXPECT_EQ(prefetch.take(folder + QStringLiteral("/upper.PNG")).size(), 1);
    EXPECT_TRUE(prefetch.take(folder + QStringLiteral("/picture.txt")).isEmpty());
    // lower.png and upper.PNG count; picture.txt does not.
    EXPECT_EQ(prefetch.decodedCount(), 2);
}

TEST(SkinPrefetch, WhatCannotBeDecodedOrWasNotAskedForGivesNothing) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("prefetch"));
    QFile garbage(folder + QStringLiteral("/garbage.png"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture");
    garbage.close();
    QImage picture(5, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/other.png")));
    QDir(folder).mkdir(QStringLiteral("empty"));

    // Garbage, a missing file and an empty folder are asked for; other.png exists but is not
    // listed.
    TSkinPrefetch prefetch({folder + QStringLiteral("/garbage.png"), folder + QStringLiteral("/missing.png"),
                            folder + QStringLiteral("/empty")});
    const struct {
        const char* what;
        QString file;
    } cases[] = {
        {"a file that does not decode", folder + QStringLiteral("/garbage.png")},
        {"a missing file", folder + QStringLiteral("/missing.png")},
        {"a picture that was not asked for", folder + QStringLiteral("/other.png")},
        {"a folder without pictures", folder + QStringLiteral("/empty")},
    };
    for (const auto& c : cases) EXPECT_TRUE(prefetch.take(c.file).isEmpty()) << c.what;
}

// The screen-ready picture makes the very pixmap a direct load makes, and is
// given out once, like the images themselves.
TEST(SkinPrefetch, GivesAScreenReadyPictureThatMakesTheSamePixmap) {
    const QString background = skin() + QStringLiteral("/dialog/mainback.png");
    const QString buttons = skin() + QStringLiteral("/buttons");
    const QStringList files = {background, buttons + QStringLiteral("/mode-1.png"), buttons + QStringLiteral("/preset-2.png")};
    TSkinPrefetch prefetch({background, buttons});
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // The screen-ready image for each file; a second call, or a take of the plain images,
        // gives nothing.
        QImage screen = prefetch.takeForScreen(file);
        ASSERT_FALSE(screen.isNull());
        EXPECT_EQ(QPixmap::fromImage(std::move(screen)).toImage(), QPixmap(file).toImage());
        EXPECT_TRUE(prefetch.takeForScreen(file).isNull());
        EXPECT_TRUE(prefetch.take(file).isEmpty());
    }
    // A path that was never asked for gives a null image.
    EXPECT_TRUE(prefetch.takeForScreen(skin() + QStringLiteral("/dialog/none.png")).isNull());
}

// The window icon made from the decoded images is the icon the file makes:
// the same sizes, the same pictures; without the images it is read from the
// file, and a missing file gives no picture.
TEST(SkinPrefetch, MakesTheWindowIconTheFileMakes) {
    const QString file = skin() + QStringLiteral("/icons/mainicon.ico");
    const QIcon direct(file);
    ASSERT_FALSE(direct.availableSizes().isEmpty());
    TSkinPrefetch prefetch({file});
    const struct {
        const char* what;
        TSkinPrefetch* prefetch;
    } cases[] = {{"decoded ahead", &prefetch}, {"given out already", &prefetch}, {"without a prefetch", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QIcon icon = px::iconFromPrefetch(c.prefetch, file);
        ASSERT_EQ(icon.availableSizes(), direct.availableSizes());
        for (const QSize& size : direct.availableSizes()) EXPECT_EQ(icon.pixmap(size).toImage(), direct.pixmap(size).toImage());
    }
    // Only the one icon file was ever decoded.
    EXPECT_EQ(prefetch.decodedCount(), 1);
    // A missing icon file gives an icon with no sizes.
    EXPECT_TRUE(px::iconFromPrefetch(&prefetch, skin() + QStringLiteral("/icons/none.ico")).availableSizes().isEmpty());
}
