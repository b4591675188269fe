// The settings pages of the real Tuner on a private X server, against the
// emulator process, driven as a user would: pointer clicks and keys through
// XTest. The edits reach the mouse's memory on Apply exactly as the encoders
// give them, the breathing bar previews the light at once, the desktop
// pointer speed changes once, after the last key of a burst, and a picture
// of each page is saved in English and in traditional Chinese.
#include "core/store/data_module.h"
#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "core/services/ko_language.h"
#include "core/services/ko_thread.h"
#include "emulator/log_line.h"
#include "platform/clock/manual_clock.h"
#include "emulator/process/emulator_process.h"
#include "tuner/e2e/tuner_process.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/input/pointer_server.h"
#include "platform/input/pointer_settings.h"
#include "platform/ipc/window_messages.h"
#include "platform/registry/registry.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"
#include "tuner/frame/main_window.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>

#include <map>
#include <optional>

#include "testing/x_session.h"

using namespace px;
using namespace px::testing;

namespace {

constexpr QSize kWindowSize(TPX740CfgMain::kWidth, TPX740CfgMain::kHeight);

std::int64_t nowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

// Where the controls are inside the window: a twin of the window built in
// this process from the same code, skin and language, laid out and read.
class ControlMap {
public:
    explicit ControlMap(int languagePosition) {
        TunerRig rig;
        rig.dm->allProfileSettingInfo().view().setCurrentLanguage(languagePosition);
        clock::ManualClock manualClock;
        const TunerEnvironment environment = rig.tunerEnvironment(makeProgramFolder(true), manualClock);
        {
            TPX740CfgMain window(*rig.dm, environment);
            if (!window.FormCreate()) return;
            window.show();
            QTabWidget* tabs = window.tabControl();
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                QCoreApplication::processEvents();
                const QRect tab = tabs->tabBar()->tabRect(page);
                tabs_.push_back(tabs->tabBar()->mapTo(&window, tab.center()));
                for (QWidget* w : tabs->widget(page)->findChildren<QWidget*>()) {
                    if (w->objectName().isEmpty()) continue;
                    centres_[w->objectName()] = w->mapTo(&window, w->rect().center());
                    rects_[w->objectName()] = QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
                }
            }
            centres_[QStringLiteral("BSBTNAPPLY")] =
                window.findChild<QWidget*>(QStringLiteral("BSBTNAPPLY"))->geometry().center();
        }
        TkoThread::WaitForIdle();
        TkoLanguage::resetCurrentTable();
        valid_ = true;
    }

    bool valid() const { return valid_; }
    QPoint tab(int page) const { return tabs_.at(static_cast<std::size_t>(page)); }
    QPoint centre(const QString& name) const { return centres_.value(name); }
    QRect rect(const QString& name) const { return rects_.value(name); }
    // The lower arrow of a number box.
    QPoint downArrow(const QString& name) const {
        const QRect r = rect(name);
        return QPoint(r.right() - 7, r.bottom() - 6);
    }

private:
    bool valid_ = false;
    std::vector<QPoint> tabs_;
    QMap<QString, QPoint> centres_;
    QMap<QString, QRect> rects_;
};

// The user at the X server, at Tuner's main window: points of the window
// clicked, keys pressed, pictures of the window read.
class XUser : public XSession {
public:
    using XSession::XSession;

    // Tuner's main window, drawn, with Apply enabled.
    bool findWindow() {
        const std::optional<QRect> shown = waitForTunerWindow(*this, true);
        if (shown) window_ = *shown;
        return shown.has_value();
    }

    QImage grab() { return XSession::grab(window_).value_or(QImage()); }
    // The window once it is drawn after the last input.
    QImage drawn() { return waitForDrawn(window_).value_or(QImage()); }
    // The window once it differs from `before`.
    QImage changed(const QImage& before) { return waitForChange(window_, before).value_or(QImage()); }

    void click(QPoint at) { XSession::click(window_.topLeft() + at); }
    void doubleClick(QPoint at) { XSession::doubleClick(window_.topLeft() + at); }
    // Keys pressed one after the other.
    void keys(std::initializer_list<KeySym> symbols) {
        for (const KeySym s : symbols) key(s);
    }

private:
    QRect window_;
};

// One run of Tuner on its own X server against its own emulated mouse.
class TunerOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
        // Stores of a user of this test alone (the tests of one process
        // share a sandbox): settings, registry and documents folder. Tuner
        // inherits them.
        const QString user = makeTempDir(QStringLiteral("user"));
        QDir().mkpath(user + QStringLiteral("/config"));
        QDir().mkpath(user + QStringLiteral("/Documents"));
        QFile dirs(user + QStringLiteral("/config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1/Documents\"\n").arg(user).toUtf8());
        dirs.close();
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (user + QStringLiteral("/config")).toLocal8Bit());
        registry::resetBackend();
        ASSERT_TRUE(emulator.start());
        ASSERT_TRUE(sentry.listen());
    }
    void TearDown() override {
        stopTuner();
        if (!savedConfigHome.isNull()) {
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
            registry::resetBackend();
        }
    }

    // The stored settings of this user, as Tuner finds them.
    static TDM::Environment userData() { return TDM::Environment{}; }

    // Stores the language, then starts Tuner and waits for its window.
    void startTuner(int languagePosition) {
        {
            TDM dm(userData());
            dm.allProfileSettingInfo().view().setCurrentLanguage(languagePosition);
            ASSERT_TRUE(dm.SaveBackAllProfileSettingInfo());
        }
        tuner.setProcessEnvironment(xProgramEnvironment(xvfb.display(), emulator.folder()));
        tuner.setProcessChannelMode(QProcess::ForwardedChannels);
        tuner.start(programDir() + QStringLiteral("/Tuner"), QStringList());
        ASSERT_TRUE(tuner.waitForStarted(10000));
        user = std::make_unique<XUser>(xvfb.display());
        ASSERT_TRUE(user->ok());
        ASSERT_TRUE(user->findWindow());
    }
    // Ends Tuner as Sentry does: what it saved is then all there is.
    void stopTuner() {
        if (tuner.state() == QProcess::NotRunning) return;
        ipc::postMessage(QStringLiteral("TPX740CfgMain"), {ipc::WM_MONITOR_EXIT, 0, 0});
        processEventsUntil([&] { return tuner.state() == QProcess::NotRunning; }, 15000);
        if (tuner.state() != QProcess::NotRunning) {
            tuner.kill();
            tuner.waitForFinished(5000);
        }
    }

    // A picture of each page, saved as settings-<page>-<language>.png.
    void shootPages(const ControlMap& map, const QString& language) {
        const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const char* names[] = {"sensitivity", "advanced", "system-setting"};
        QImage shown = user->drawn();
        for (int page = 0; page < 3; ++page) {
            // The first page is the one shown at the start.
            user->click(map.tab(page));
            const QImage shot = page == 0 ? user->drawn() : user->changed(shown);
            shown = shot;
            ASSERT_FALSE(shot.isNull());
            EXPECT_TRUE(shot.save(folder + QStringLiteral("/settings-%1-%2.png").arg(QLatin1String(names[page]), language), "PNG"));
            pictures.push_back(shot);
        }
        // Three different pages were shown.
        EXPECT_NE(pictures[0], pictures[1]);
        EXPECT_NE(pictures[1], pictures[2]);
    }

    QString status() const { return emulator.control(QStringLiteral("status")); }
    int applies() const { return status().section(QStringLiteral("applies="), 1).section(QLatin1Char(' '), 0, 0).toInt(); }
    // Apply clicked; once the mouse has taken it and its write session has
    // closed, Tuner ended (what it saved is then all there is).
    bool applyAndStop(const ControlMap& map) {
        const int before = applies();
        user->click(map.centre(QStringLiteral("BSBTNAPPLY")));
        const bool applied = processEventsUntil([&] { return applies() > before && status().contains(QStringLiteral("session=0")); }, 15000);
        stopTuner();
        return applied;
    }
    std::vector<std::uint8_t> dump(int address, int length) const {
        const QString answer = emulator.control(QStringLiteral("dump %1 %2").arg(address).arg(length));
        const QByteArray raw = QByteArray::fromHex(answer.mid(3).toLatin1());
        return std::vector<std::uint8_t>(raw.begin(), raw.end());
    }
    int lightPreviewsSince(std::int64_t sinceUs) const {
        int n = 0;
        for (const emulator::LogLine& line : emulator::readLog(emulator.folder() + QStringLiteral("/emulator.log")))
            if (line.timeUs >= sinceUs && line.toDevice && !line.input && line.bytes.size() >= 8 &&
                decodeReport(line.bytes).code == kCommandLedPreview)
                ++n;
        return n;
    }

    XvfbDisplay xvfb;
    px::testing::EmulatorProcess emulator;
    ipc::Endpoint sentry{QStringLiteral("TPX740MonMain")};
    QProcess tuner;
    std::unique_ptr<XUser> user;
    std::vector<QImage> pictures;
    QByteArray savedConfigHome;
};

}  // namespace

TEST_F(TunerOnX, EditsOnThePagesReachTheMouseOnApply) {
    const ControlMap map(0);
    ASSERT_TRUE(map.valid());
    startTuner(0);
    shootPages(map, QStringLiteral("0409"));

    // Sensitivity: three levels, the second row (the one selected) at 1600
    // with both axes tied.
    user->click(map.tab(0));
    user->click(map.downArrow(QStringLiteral("NBCPILEVEL")));
    user->click(map.centre(QStringLiteral("TrackBarCPIX")));
    user->keys({XK_Home});
    user->keys({XK_Right, XK_Right, XK_Right, XK_Right, XK_Right, XK_Right, XK_Right, XK_Right, XK_Right, XK_Right, XK_Right,
                XK_Right, XK_Right, XK_Right, XK_Right});

    // Advanced: 1000 Hz, the third colour, and the breathing bar moved.
    user->click(map.tab(1));
    user->click(map.centre(QStringLiteral("RD1000HZ")));
    user->click(map.centre(QStringLiteral("C3")));
    const std::int64_t beforeBar = nowUs();
    user->click(map.rect(QStringLiteral("TrackBarLIGHTSPEED")).topLeft() + QPoint(4, 12));
    user->keys({XK_End});
    EXPECT_TRUE(processEventsUntil([&] { return lightPreviewsSince(beforeBar) >= 1; })) << "the breathing bar sent no light preview";

    ASSERT_TRUE(applyAndStop(map));

    // The profile Tuner saved holds the edits ...
    TDM dm(userData());
    const auto config = dm.currentProfileInfo().view().configInfo();
    EXPECT_EQ(config.reportRate(), 1000);
    for (std::size_t r = 0; r < 4; ++r) EXPECT_EQ(config.cpiState(r).enabled(), r < 3 ? 1 : 0) << r;
    EXPECT_EQ(config.cpiState(1).x(), 1600);
    EXPECT_EQ(config.cpiState(1).y(), 1600);
    EXPECT_EQ(config.hwCPIState(1).x(), 1700);
    EXPECT_EQ((std::vector<int>{config.ledConfig().r(), config.ledConfig().g(), config.ledConfig().b()}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(config.ledConfig().breathSpeed(), 3);

    // ... and the mouse's first mode holds what the encoders make of it.
    TMOUSEPROFILEINFO other;
    ASSERT_TRUE(dm.ReadProfileInfo(other, dm.profileSettingGroup().view().profileIndexOfProfileGroup(1)));
    EXPECT_EQ(dump(device_map::kReportRates, 1),
              std::vector<std::uint8_t>{static_cast<std::uint8_t>(ReportRateToDeviceCode(other) * 16 + ReportRateToDeviceCode(static_cast<std::uint16_t>(1000)))});
    const std::vector<std::uint8_t> table = dump(device_map::kCpiTableMode1, static_cast<int>(kCpiTableSize));
    ASSERT_EQ(table.size(), kCpiTableSize);
    // The level in use is the mouse's own, read at Apply.
    TMOUSEPROFILEINFO edited = dm.currentProfileInfo();
    edited.view().configInfo().setCurrentCPIIndex(table[1]);
    DeviceCpiTable expected{};
    EncodeCpiTable(edited, expected);
    EXPECT_EQ(table, std::vector<std::uint8_t>(expected.begin(), expected.end()));
    const DeviceLedRecord light = EncodeLedRecord(config.ledConfig());
    EXPECT_EQ(dump(device_map::kLedConfigMode1, static_cast<int>(kDeviceLedRecordSize)), std::vector<std::uint8_t>(light.begin(), light.end()));
}

// The desktop settings: three quick keys on the pointer-speed bar change the
// X server's pointer once, half a second after the last of them; a
// double-click on the test area turns its picture.
TEST_F(TunerOnX, ThePointerSpeedReachesTheXServerOnceAfterTheLastChange) {
    const ControlMap map(0);
    ASSERT_TRUE(map.valid());
    startTuner(0);
    const QImage first = user->drawn();
    user->click(map.tab(2));
    ASSERT_FALSE(user->changed(first).isNull()) << "the page did not change";
    user->click(map.centre(QStringLiteral("TrackBarPointerSpeed")));
    // The click itself may move the bar: from here on one burst of keys.
    user->keys({XK_Home, XK_Right, XK_Right, XK_Right});
    const std::int64_t lastKey = nowUs();

    const QString stateFile = input::PointerSettings::defaultStateFile();
    std::vector<std::tuple<int, int, int>> seen;
    std::int64_t appliedAt = 0;
    const auto watch = [&] {
        int numerator = 0, denominator = 0, threshold = 0;
        XGetPointerControl(user->display(), &numerator, &denominator, &threshold);
        if (seen.empty() || seen.back() != std::tuple{numerator, denominator, threshold}) seen.emplace_back(numerator, denominator, threshold);
        if (input::readPointerState(stateFile).speed == 4 && appliedAt == 0) appliedAt = nowUs();
    };
    processEventsUntil(
        [&] {
            watch();
            return appliedAt != 0 && seen.size() >= 2;
        },
        10000);
    ASSERT_NE(appliedAt, 0) << "the pointer speed never reached the desktop";
    const input::PointerState applied = input::readPointerState(stateFile);
    const input::CorePointerControl expected = input::corePointerControlFor(4, applied.acceleration);
    // A second change from the same burst would come within one more of the
    // program's delays: the pointer is watched that long (there is nothing
    // to wait for, only a change that must not come).
    processEventsUntil(
        [&] {
            watch();
            return seen.size() > 2;
        },
        700);
    int numerator = 0, denominator = 0, threshold = 0;
    XGetPointerControl(user->display(), &numerator, &denominator, &threshold);
    EXPECT_EQ(std::tuple(numerator, denominator, threshold), std::tuple(expected.numerator, expected.denominator, expected.threshold));
    // Only the last value of the burst was applied, after the delay.
    EXPECT_LE(seen.size(), 2u);
    EXPECT_GE((appliedAt - lastKey) / 1000, 450);

    const QRect area = map.rect(QStringLiteral("imageTest"));
    const QImage still = user->drawn();
    user->doubleClick(area.center());
    EXPECT_TRUE(processEventsUntil([&] { return user->grab().copy(area) != still.copy(area); })) << "the test area did not turn";
}

TEST_F(TunerOnX, ThePagesAreDrawnInTraditionalChinese) {
    const ControlMap map(2);
    ASSERT_TRUE(map.valid());
    startTuner(2);
    shootPages(map, QStringLiteral("0404"));
}

// A click in the middle of a row box, on its number, selects that row as
// its arrows do: the row glows, the track bars show it and edit it.
TEST_F(TunerOnX, AClickInTheMiddleOfARowBoxSelectsItsRow) {
    const ControlMap map(0);
    ASSERT_TRUE(map.valid());
    {
        TDM dm(userData());
        const auto config = dm.currentProfileInfo().view().configInfo();
        const std::uint16_t xs[4] = {500, 1000, 200, 3000};
        for (std::size_t r = 0; r < 4; ++r) {
            config.cpiState(r).setX(xs[r]);
            config.cpiState(r).setY(xs[r]);
            config.cpiState(r).setEnabled(1);
            config.hwCPIState(r).setEnabled(1);
        }
        config.setApplyDiffirentXY(0);
        dm.SaveBackToCurrentProfileInfo();
        ASSERT_TRUE(dm.SaveCurrentProfileInfoToRegistry());
        ASSERT_TRUE(dm.SaveBackAllProfileInfoToFile());
    }
    startTuner(0);
    user->click(map.tab(0));

    const QRect x2 = map.rect(QStringLiteral("X2")).adjusted(-10, -10, 10, 10);
    const QRect x3 = map.rect(QStringLiteral("X3")).adjusted(-10, -10, 10, 10);
    const QRect bar = map.rect(QStringLiteral("TrackBarCPIX"));
    const QImage before = user->drawn();
    user->click(map.centre(QStringLiteral("X3")));
    const QImage after = user->changed(before);
    ASSERT_FALSE(after.isNull()) << "the click changed nothing";
    EXPECT_NE(after.copy(x3), before.copy(x3)) << "the third row does not glow";
    EXPECT_NE(after.copy(x2), before.copy(x2)) << "the second row still glows";
    // The X bar moved from the second row's 1000 to the third row's 200.
    EXPECT_NE(after.copy(bar), before.copy(bar));
    const auto handleX = [&](const QImage& shot) {
        // The accent-coloured handle: the mean column of its pixels.
        long sum = 0;
        long n = 0;
        const QImage b = shot.copy(bar);
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const QColor c = b.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 130 && c.green() < 190 && c.blue() < 90) {
                    sum += x;
                    ++n;
                }
            }
        return n == 0 ? -1.0 : static_cast<double>(sum) / static_cast<double>(n);
    };
    EXPECT_LT(handleX(after), handleX(before));

    // The bars now edit the third row: the X bar to its end, then Apply.
    user->click(map.centre(QStringLiteral("TrackBarCPIX")));
    user->keys({XK_End});
    ASSERT_TRUE(applyAndStop(map));
    TDM dm(userData());
    const auto config = dm.currentProfileInfo().view().configInfo();
    EXPECT_EQ(config.cpiState(2).x(), 3500);
    EXPECT_EQ(config.cpiState(2).y(), 3500);
    EXPECT_EQ(config.cpiState(1).x(), 1000);
    EXPECT_EQ(config.cpiState(0).x(), 500);
    EXPECT_EQ(config.cpiState(3).x(), 3000);
}
