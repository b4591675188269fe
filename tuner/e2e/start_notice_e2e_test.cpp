// The real Tuner on an X server, started over a damaged group value: the
// notice comes before the window, in the system's language, and nothing is
// saved over the value while it is open; OK goes on to the window. A picture
// of the notice in each language is written into the build folder.
#include "core/device/device_encoders.h"
#include "core/records/profile_records.h"
#include "core/services/ko_language.h"
#include "core/store/default_profiles.h"
#include "platform/registry/registry.h"
#include "testing/xvfb_display.h"
#include "tuner/e2e/message_dialog_picture.h"
#include "tuner/e2e/tuner_process.h"

#include <gtest/gtest.h>

#include <QDir>

#include <csignal>

#include "testing/x_session.h"

using namespace px;
using namespace px::testing;
using px::testing::processEventsUntil;

namespace {

const QString kGroup = QStringLiteral("ProfileSettingGroup.pfd");

registry::Key settingsKey() {
    registry::Key key;
    EXPECT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, defaults::kRegistryKeyPath.toString(), registry::OpenMode::Create, key),
              registry::Error::None);
    return key;
}

}  // namespace

TEST(StartNoticeOnAnXServer, ADamagedGroupValueIsToldInTheSystemsLanguageBeforeTheWindow) {
    XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    const QByteArray savedLang = qgetenv("LANG");
    const QByteArray savedAll = qgetenv("LC_ALL");
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // Names of private-use characters: no program of this system writes them.
    const std::vector<std::uint8_t> garbage(TProfileSettingGroup::kSize, 0xE1);
    struct Case {
        const char* language;
        const char* locale;
    };
    std::vector<QImage> shots;
    for (const Case& c : {Case{"0409", "en_US.UTF-8"}, Case{"0804", "zh_CN.UTF-8"}, Case{"0404", "zh_TW.UTF-8"}}) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(settingsKey().writeBinary(kGroup, garbage), registry::Error::None);
        qputenv("LANG", c.locale);
        qputenv("LC_ALL", c.locale);
        TunerProcess tuner;
        ASSERT_TRUE(tuner.start(xvfb.display()));
        XSession x(xvfb.display());
        ASSERT_TRUE(x.ok());

        // The message dialog: its width is fixed, a long detail makes it taller.
        const std::optional<XWindow> shown = x.waitForWindow([](const QRect& r) { return r.width() == 458 && r.height() >= 246; }, 30000);
        ASSERT_TRUE(shown.has_value());
        const QRect notice = shown->rect;
        // Named as every window of Tuner is, in the system's language.
        {
            TkoLanguage table(nullptr, programDir());
            table.SetLang(QString::fromLatin1(c.language));
            const QString title = TranslateText(identity::kTunerTitle.toString());
            TkoLanguage::resetCurrentTable();
            EXPECT_EQ(x.titles(shown->id).netWmName, title);
        }
        // Drawn whole: the picture the checks below take, or at the deadline
        // the last one, which they tell what is wrong with.
        const std::optional<QImage> shot = x.waitForPicture(notice, [](const QImage& p) { return messageDialogFaults(p).isEmpty(); });
        ASSERT_TRUE(shot.has_value());
        shot->save(folder + QStringLiteral("/start-notice-%1.png").arg(QString::fromLatin1(c.language)));
        shots.push_back(*shot);
        // Its title above the rule, its text and its third line whole in
        // their box above the separator, OK clear of them.
        const QStringList faults = messageDialogFaults(*shot);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_GT(colourCount(shot->copy(105, 100, 320, 48)), 3);
        EXPECT_GT(colourCount(shot->copy(105, 150, 320, 40)), 3);
        std::vector<std::uint8_t> stored;
        ASSERT_EQ(settingsKey().readBinary(kGroup, stored), registry::Error::None);
        EXPECT_EQ(stored, garbage) << "nothing is saved over it while the user reads";

        // OK, as the user answers it; the window follows.
        x.click(notice.topLeft() + QPoint(226, notice.height() - 26));
        EXPECT_TRUE(waitForTunerWindow(x).has_value());
        EXPECT_EQ(tuner.stop(), 0);

        // The damaged bytes are kept beside the value.
        QDir key(registry::defaultUserRoot() + QStringLiteral("/software.k/rvmouseseriesx740.k"));
        EXPECT_EQ(key.entryList({QStringLiteral("profilesettinggroup.pfd.v.damaged-*")}, QDir::Files).size(), 1);
    }
    qputenv("LANG", savedLang);
    qputenv("LC_ALL", savedAll);
    ASSERT_EQ(shots.size(), 3u);
    // The same skin, other words.
    EXPECT_NE(shots[0].copy(105, 100, 320, 90), shots[1].copy(105, 100, 320, 90));
    EXPECT_NE(shots[1].copy(105, 100, 320, 90), shots[2].copy(105, 100, 320, 90));
}

// Asked to end by the session (TERM) or from its terminal (INT) while the
// notice of a damaged value is open: the notice closes and Tuner ends, as
// it would from its window. Before, the signal ended only
// the notice's loop and the start went on to the main window.
TEST(StartNoticeOnAnXServer, ASignalWhileTheNoticeIsOpenEndsTuner) {
    XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    const std::vector<std::uint8_t> garbage(TProfileSettingGroup::kSize, 0xE1);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(settingsKey().writeBinary(kGroup, garbage), registry::Error::None);
        TunerProcess tuner;
        ASSERT_TRUE(tuner.start(xvfb.display()));
        XSession x(xvfb.display());
        ASSERT_TRUE(x.ok());
        ASSERT_TRUE(x.waitForWindow([](const QRect& r) { return r.width() == 458 && r.height() >= 246; }, 30000).has_value());

        ::kill(static_cast<pid_t>(tuner.tuner().processId()), signal);
        EXPECT_TRUE(processEventsUntil([&] { return tuner.tuner().state() == QProcess::NotRunning; }, 15000))
            << "Tuner runs on after the signal";
        EXPECT_EQ(tuner.tuner().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tuner.tuner().exitCode(), 0);
    }
}
