// End-to-end tests on a real X server: the message dialog as the X server
// draws it (screenshots into the build folder), and the pointer settings
// reaching the X server.
#include "core/services/ko_language.h"
#include "core/services/start_notices.h"
#include "platform/emulation/emulation_folder.h"
#include "platform/input/pointer_server.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/single_instance.h"
#include "platform/input/pointer_settings.h"
#include "assets/skin/skin_palette.h"
#include "testing/sandbox.h"
#include "tuner/e2e/message_dialog_picture.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <map>

#include "testing/x_session.h"

namespace {

class XServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_.start()) GTEST_SKIP() << "no X server could be started";
    }
    px::testing::XvfbDisplay xvfb_;
};

// Runs the screenshot program for one language; the picture it wrote.
// `texts`: title, text and third line, else the dialog of the reset.
QImage screenshot(const QString& display, const QString& language, const QString& name = QStringLiteral("message-dialog"),
                  const QStringList& texts = {}) {
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/%1-%2.png").arg(name, language);
    QFile::remove(file);
    QProcess shot;
    shot.setProcessEnvironment(px::testing::xProgramEnvironment(display));
    shot.setProcessChannelMode(QProcess::ForwardedChannels);
    shot.start(QStringLiteral(PX_DIALOG_SHOT), QStringList{px::testing::programDir(), language, file} + texts);
    if (!shot.waitForFinished(60000) || shot.exitStatus() != QProcess::NormalExit || shot.exitCode() != 0)
        return QImage();
    return QImage(file);
}

}  // namespace

TEST_F(XServerTest, TheMessageDialogIsDrawnInEnglishAndInSimplifiedChinese) {
    const QImage english = screenshot(xvfb_.display(), QStringLiteral("0409"));
    const QImage chinese = screenshot(xvfb_.display(), QStringLiteral("0804"));
    ASSERT_FALSE(english.isNull());
    ASSERT_FALSE(chinese.isNull());
    EXPECT_EQ(english.size(), QSize(458, 246));
    EXPECT_EQ(chinese.size(), QSize(458, 246));
    EXPECT_GT(px::testing::colourCount(english), 20);
    // Title above the rule, texts whole above the separator, the buttons
    // clear of them.
    for (const QImage* shot : {&english, &chinese}) {
        const QStringList faults = px::testing::messageDialogFaults(*shot);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
    }
    // The skin is the same, the texts are not.
    EXPECT_NE(english, chinese);
    EXPECT_EQ(english.copy(0, 0, 40, 40), chinese.copy(0, 0, 40, 40));
}

// The notices of a start that cannot go on as usual, with the long English
// detail (a path) beneath them, in each language of the table. Each detail
// is what the program says in that case, made by the code that says it.
TEST_F(XServerTest, TheStartNoticesAreDrawnInTheMessageDialog) {
    const QString sandbox = px::testing::makeTempDir(QStringLiteral("notices"));
    // An emulation folder with a link in it.
    const QString emulation = sandbox + QStringLiteral("/emulator");
    ASSERT_TRUE(QDir().mkpath(emulation));
    ASSERT_TRUE(QFile::link(sandbox, emulation + QStringLiteral("/machine")));
    // A runtime folder that is not the user's own: a link in its place.
    const QString runtime = sandbox + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::link(sandbox, runtime + QStringLiteral("/px740")));
    const QByteArray savedRuntime = qgetenv(px::ipc::kRuntimeVariable);
    qputenv(px::ipc::kRuntimeVariable, QFile::encodeName(runtime));
    px::ipc::SingleInstance lock(QStringLiteral("TPX740CfgMain"));
    ASSERT_FALSE(lock.tryAcquire());
    const QString runtimeProblem = lock.problem();
    qputenv(px::ipc::kRuntimeVariable, savedRuntime);
    const QString kept = sandbox + QStringLiteral("/registry/software.k/rvmouseseriesx740.k/profilesettinggroup.pfd.v.damaged-20261217-061500");

    struct Notice {
        const char* name;
        const char* text;
        QString detail;
    };
    const Notice notices[] = {
        {"start-emulation", px::start_text::kEmulationRefused, px::emulation::folderProblem(emulation)},
        {"start-runtime", px::start_text::kNoRuntimeFolder, runtimeProblem},
        {"start-config", px::start_text::kConfigMissing, px::missingProgramFile(sandbox, false, true)->detail},
        {"start-damaged", px::start_text::kStoredDefaults, px::storeDamageNotice(QStringLiteral("ProfileSettingGroup.pfd"), kept, false, true).detail},
        {"start-unread", px::start_text::kStoredRepaired,
         px::storeDamageNotice(sandbox + QStringLiteral("/Gaming Mouse Profiles/Profile3.pfd"), QString(), false, false).detail},
        {"start-uncopied", px::start_text::kStoredDefaults,
         px::storeDamageNotice(sandbox + QStringLiteral("/.config/px740/registry/software.k/rvmouseseriesx740.k/profilesettinggroup.pfd.v"), QString(), true, true).detail},
        {"start-skin", px::start_text::kSkinDamaged, px::skinNotice(sandbox + QStringLiteral("/Images/0409"), {})->detail},
    };
    // The detail's own words per language: the sentence is translated, the path kept.
    const std::map<std::string, std::map<std::string, const char*>> detailWords = {
        {"start-emulation", {{"0409", "is a symbolic link"}, {"0804", "是符号链接"}, {"0404", "是符號連結"}}},
        {"start-runtime", {{"0409", "cannot be a folder"}, {"0804", "无法成为仅属于此用户的文件夹"}, {"0404", "無法成為僅屬於此使用者的資料夾"}}},
        {"start-damaged", {{"0409", "Kept as it was in"}, {"0804", "原样内容已保存在"}, {"0404", "原樣內容已保存在"}}},
        {"start-unread", {{"0409", "cannot be read"}, {"0804", "保持原样"}, {"0404", "保持原樣"}}},
        {"start-skin", {{"0409", "is missing"}, {"0804", "不见了"}, {"0404", "不見了"}}},
        {"start-uncopied", {{"0409", "cannot be copied"}, {"0804", "无法复制"}, {"0404", "無法複製"}}},
    };
    for (const Notice& n : notices) {
        for (const char* language : {"0409", "0804", "0404"}) {
            SCOPED_TRACE(std::string(n.name) + " " + language);
            const QImage shot = screenshot(xvfb_.display(), QString::fromLatin1(language), QString::fromLatin1(n.name),
                                           {QString::fromLatin1(px::start_text::kError), QString::fromLatin1(n.text), n.detail});
            ASSERT_FALSE(shot.isNull());
            // A detail that needs more lines makes the dialog taller, never narrower.
            EXPECT_EQ(shot.width(), 458);
            EXPECT_GE(shot.height(), 246);
            // The third line is drawn in its box, beneath the text, and
            // every line whole above the separator.
            EXPECT_GT(px::testing::colourCount(shot.copy(105, 150, 320, 40)), 3);
            const QStringList faults = px::testing::messageDialogFaults(shot);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        }
        const auto words = detailWords.find(n.name);
        if (words == detailWords.end()) continue;
        for (const auto& [language, word] : words->second) {
            SCOPED_TRACE(std::string(n.name) + " " + language);
            px::TkoLanguage table(nullptr, px::testing::programDir());
            table.SetLang(QString::fromStdString(language));
            const QString shown = px::shownDetail(n.detail);
            EXPECT_TRUE(shown.contains(QString::fromUtf8(word))) << shown.toStdString();
            px::TkoLanguage::resetCurrentTable();
        }
    }
}

// Without the skin the start is told in the desktop's own message box: its
// text and its one button, OK, in each language of the table.
TEST_F(XServerTest, TheMissingSkinNoticeIsPicturedInEveryLanguage) {
    std::vector<QImage> shots;
    for (const char* language : {"0409", "0804", "0404"}) {
        SCOPED_TRACE(language);
        QString text;
        {
            px::TkoLanguage table(nullptr, px::testing::programDir());
            table.SetLang(QString::fromLatin1(language));
            text = px::TranslateText(QString::fromLatin1(px::start_text::kImagesMissing)) + QLatin1Char(' ') +
                   px::TranslateText(QString::fromLatin1(px::start_text::kReinstall));
            px::TkoLanguage::resetCurrentTable();
        }
        const QImage shot = screenshot(xvfb_.display(), QString::fromLatin1(language), QStringLiteral("start-images-missing"),
                                       {QStringLiteral("plain"), QStringLiteral("Tuner"), text, QStringLiteral("/opt/px740/Images")});
        ASSERT_FALSE(shot.isNull());
        EXPECT_GT(px::testing::colourCount(shot), 3);
        shots.push_back(shot);
    }
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_NE(shots[0], shots[1]);
    EXPECT_NE(shots[1], shots[2]);
}

// Messages whose lines wrap: every line of them whole, above the separator
// and inside the frame, and OK and CANCEL clear of them, in each language.
TEST_F(XServerTest, LongMessagesFitTheirDialogInEveryLanguage) {
    struct Message {
        const char* name;
        const char* title;
        const char* text;
        const char* detail;
    };
    const Message messages[] = {
        // What a macro folder that cannot be written gives on OK: a detail of
        // three lines.
        {"message-three-lines", "Error", "The macro file could not be written!",
         "Cannot create a file in \"/home/someone/Documents/Gaming Mouse Profiles/Profile1_Macros/\": Operation not permitted"},
        // Two lines of text, then four of detail.
        {"message-long-text", "Warning", "The mouse did not take the new settings. Please check its connection and try again.",
         "Cannot create a file in \"/home/someone/.config/px740/registry/HKEY_CURRENT_USER/Software/Gaming Mouse/Settings/\": "
         "No space left on device"},
        // A path without a space to break at.
        {"message-long-path", "Error", "The macro file could not be written!",
         "/home/someone/.local/share/px740/emulator/machine/devices/HID_VID_1209_PID_0001_REV_0100_MI_00/descriptor"},
    };
    for (const Message& m : messages) {
        for (const char* language : {"0409", "0804", "0404"}) {
            SCOPED_TRACE(std::string(m.name) + " " + language);
            const QImage shot = screenshot(xvfb_.display(), QString::fromLatin1(language), QString::fromLatin1(m.name),
                                           {QString::fromLatin1(m.title), QString::fromLatin1(m.text), QString::fromLatin1(m.detail)});
            ASSERT_FALSE(shot.isNull());
            EXPECT_EQ(shot.width(), 458);
            EXPECT_GE(shot.height(), 246);
            const QStringList faults = px::testing::messageDialogFaults(shot);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        }
        // The picture shows the detail as the dialog is given it: in Chinese
        // but for the path it names.
        const QString detail = QString::fromLatin1(m.detail);
        const qsizetype open = detail.indexOf(QLatin1Char('"'));
        const QString path = open < 0 ? detail : detail.mid(open + 1, detail.indexOf(QLatin1Char('"'), open + 1) - open - 1);
        for (const char* language : {"0804", "0404"}) {
            SCOPED_TRACE(std::string(m.name) + " " + language);
            px::TkoLanguage table(nullptr, px::testing::programDir());
            table.SetLang(QString::fromLatin1(language));
            QString shown = px::shownDetail(detail);
            EXPECT_TRUE(shown.contains(path)) << shown.toStdString();
            shown.remove(path);
            EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << shown.toStdString();
            px::TkoLanguage::resetCurrentTable();
        }
    }
}

// Without a font that has the Chinese glyphs the translated dialog still
// differs from the English one, but shows empty boxes; so ask the font
// database itself for a font that can draw the translated texts.
TEST(ChineseTexts, AnInstalledFontHasEveryGlyphOfTheTranslatedTexts) {
    struct Case {
        QFontDatabase::WritingSystem system;
        QString text;
    };
    const Case cases[] = {{QFontDatabase::SimplifiedChinese, QStringLiteral("重置此配置确定取消请连接您的鼠标")},
                          {QFontDatabase::TraditionalChinese, QStringLiteral("重置此設定確定取消請連接您的滑鼠")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        bool drawn = false;
        for (const QString& family : QFontDatabase::families(c.system)) {
            const QFontMetrics metrics{QFont(family)};
            bool all = true;
            for (const char32_t ch : c.text.toUcs4()) all = all && metrics.inFontUcs4(ch);
            if (all) {
                drawn = true;
                break;
            }
        }
        EXPECT_TRUE(drawn) << "no installed font draws these texts (scripts/install-deps.sh installs one)";
    }
}

TEST_F(XServerTest, PointerSpeedAndAccelerationReachTheXServer) {
    qputenv("DISPLAY", xvfb_.display().toLocal8Bit());
    px::input::PointerSettings settings(px::testing::makeTempDir(QStringLiteral("pointer")) + QStringLiteral("/state"),
                                        px::input::createSessionPointerServer());
    Display* x = px::testing::openTestDisplay();
    ASSERT_NE(x, nullptr);
    struct Case {
        int speed;
        px::input::MouseAcceleration acceleration;
    };
    // The last case is a threshold beyond what the X protocol carries: it
    // must arrive cut, not as an error that ends the program.
    for (const Case& c : {Case{20, {7, 0, 1}}, Case{4, {0, 0, 0}}, Case{10, {4, 6, 2}}, Case{10, {40000, 0, 1}}}) {
        ASSERT_TRUE(settings.setAcceleration(c.acceleration));
        ASSERT_TRUE(settings.setPointerSpeed(c.speed));
        int numerator = 0;
        int denominator = 0;
        int threshold = 0;
        XGetPointerControl(x, &numerator, &denominator, &threshold);
        const px::input::CorePointerControl expected = px::input::corePointerControlFor(c.speed, c.acceleration);
        EXPECT_EQ(numerator, expected.numerator) << c.speed;
        EXPECT_EQ(denominator, expected.denominator) << c.speed;
        EXPECT_EQ(threshold, expected.threshold) << c.speed;
    }
    XCloseDisplay(x);
}
