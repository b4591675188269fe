#include "tuner/frame/qt_translation.h"

#include "core/services/ko_language.h"
#include "testing/program_folder.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLocale>

using namespace px;

namespace {

QString lookIn() { return QCoreApplication::translate("QFileDialog", "Look in:"); }
QString cancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

}  // namespace

// Each switch puts Qt's own texts and its locale into the language chosen
// and takes the language before away; English and languages without a
// translation of Qt's need none, and take the English locale whatever the
// system's is (the tests run under the C locale, whose dates read otherwise).
TEST(QtTranslation, EverySwitchLeavesQtsTextsInTheLanguageChosen) {
    TQtTranslation qt;
    ASSERT_TRUE(qt.select(QStringLiteral("0409")));
    const QString english = lookIn();
    ASSERT_EQ(english, QStringLiteral("Look in:"));

    QString simplified;
    struct Step {
        const char* id;
        const char* translation;  // the locale whose translation is installed
        const char* locale;       // the default locale then
    };
    for (const Step s : {Step{"0804", "zh_CN", "zh_CN"}, Step{"0404", "zh_TW", "zh_TW"}, Step{"0409", "", "en_US"},
                         Step{"0804", "zh_CN", "zh_CN"}, Step{"0C04", "", "en_US"}, Step{"", "", "en_US"}}) {
        SCOPED_TRACE(s.id);
        EXPECT_TRUE(qt.select(QString::fromLatin1(s.id)));
        EXPECT_EQ(qt.installedLocale(), QString::fromLatin1(s.translation));
        // The texts Qt takes from the locale (a file type's description, a
        // size, a date in the file dialog) follow too.
        EXPECT_EQ(QLocale().name(), QString::fromLatin1(s.locale));
        EXPECT_EQ(qt.locale(), QString::fromLatin1(s.locale));
        if (*s.translation == 0) {
            EXPECT_EQ(lookIn(), english);
            EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
            EXPECT_EQ(QLocale().formattedDataSize(8), QStringLiteral("8 bytes"));
            continue;
        }
        EXPECT_NE(lookIn(), english);
        EXPECT_NE(cancel(), QStringLiteral("Cancel"));
        if (QLatin1String(s.translation) == QLatin1String("zh_CN")) {
            if (simplified.isEmpty()) simplified = lookIn();
            EXPECT_EQ(lookIn(), simplified);
        } else {
            EXPECT_NE(lookIn(), simplified);
        }
    }
}

// The file list's kind of a folder, which Qt's translations lack, comes
// from the program's table in the language chosen, and goes with it.
TEST(QtTranslation, TheTextsQtsTranslationLacksComeFromTheProgramsTable) {
    TkoLanguage language(nullptr, px::testing::programDir());
    TQtTranslation qt;
    const auto folder = [] { return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"); };
    struct Step {
        const char* id;
        const char* folder;
    };
    for (const Step s : {Step{"0804", "文件夹"}, Step{"0404", "資料夾"}, Step{"0409", "Folder"}, Step{"0804", "文件夹"}}) {
        SCOPED_TRACE(s.id);
        language.SetLang(QString::fromLatin1(s.id));
        ASSERT_TRUE(qt.select(QString::fromLatin1(s.id)));
        EXPECT_EQ(folder(), QString::fromUtf8(s.folder));
        // Qt's own translation still answers its own texts.
        EXPECT_EQ(lookIn() == QStringLiteral("Look in:"), QLatin1String(s.id) == QLatin1String("0409"));
    }
    language.SetLang(QStringLiteral("0409"));
    qt.select(QStringLiteral("0409"));
}

TEST(QtTranslation, AMissingTranslationLeavesQtsTextsEnglish) {
    TQtTranslation qt(px::testing::makeTempDir(QStringLiteral("no-translations")));
    EXPECT_FALSE(qt.select(QStringLiteral("0804")));
    EXPECT_TRUE(qt.installedLocale().isEmpty());
    EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
    // Its sizes and dates are English like its words.
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_TRUE(qt.select(QStringLiteral("0409")));
}
