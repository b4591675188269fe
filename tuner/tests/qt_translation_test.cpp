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
// translation of Qt's need none.
TEST(QtTranslation, EverySwitchLeavesQtsTextsInTheLanguageChosen) {
    TQtTranslation qt;
    ASSERT_TRUE(qt.select(QStringLiteral("0409")));
    const QString english = lookIn();
    ASSERT_EQ(english, QStringLiteral("Look in:"));

    QString simplified;
    struct Step {
        const char* id;
        const char* locale;
    };
    for (const Step s : {Step{"0804", "zh_CN"}, Step{"0404", "zh_TW"}, Step{"0409", ""}, Step{"0804", "zh_CN"}, Step{"0C04", ""},
                         Step{"", ""}}) {
        SCOPED_TRACE(s.id);
        EXPECT_TRUE(qt.select(QString::fromLatin1(s.id)));
        EXPECT_EQ(qt.installedLocale(), QString::fromLatin1(s.locale));
        // The texts Qt takes from the locale (a file type's description in
        // the file dialog) follow too.
        EXPECT_EQ(QLocale().name(), *s.locale == 0 ? QLocale::system().name() : QString::fromLatin1(s.locale));
        if (*s.locale == 0) {
            EXPECT_EQ(lookIn(), english);
            EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
            continue;
        }
        EXPECT_NE(lookIn(), english);
        EXPECT_NE(cancel(), QStringLiteral("Cancel"));
        if (QLatin1String(s.locale) == QLatin1String("zh_CN")) {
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
    EXPECT_TRUE(qt.select(QStringLiteral("0409")));
}
