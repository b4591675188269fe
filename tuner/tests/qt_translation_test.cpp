#include "tuner/frame/qt_translation.h"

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

TEST(QtTranslation, AMissingTranslationLeavesQtsTextsEnglish) {
    TQtTranslation qt(px::testing::makeTempDir(QStringLiteral("no-translations")));
    EXPECT_FALSE(qt.select(QStringLiteral("0804")));
    EXPECT_TRUE(qt.installedLocale().isEmpty());
    EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
    EXPECT_TRUE(qt.select(QStringLiteral("0409")));
}
