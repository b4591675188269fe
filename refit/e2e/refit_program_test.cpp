// Refit as a user meets it: the program started on a private X server
// against the emulator process and its emulated machine, driven with the
// pointer and the keyboard, its window read back from the server. The
// program's debug log tells what the progress line and the countdown said.
#include "emulator/process/emulator_process.h"
#include "platform/hid/emulated_backend.h"
#include "platform/hid/loopback_backend.h"
#include "platform/setup/emulated_machine.h"
#include "refit/main_window/refit_main.h"
#include "testing/sandbox.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <cmath>
#include <memory>
#include <utility>

// Last: the X11 headers define names that Qt's headers use.
#include "testing/x_session.h"

namespace px {
namespace {

using px::testing::processEventsUntil;

const QSize kWindowSize(TRefitMain::kWidth, TRefitMain::kHeight);
// Centres of the buttons, and a point on the progress line's text.
const QPoint kNext(418 + 52, TRefitMain::kBottomTop + 31);
const QPoint kDiscard(532 + 52, TRefitMain::kBottomTop + 31);
const QRect kProgressLine(32, 204, 593, 44);
const QRect kIndicator(32, 258, 593, 5);

bool isGreen(QRgb c) { return qGreen(c) > 150 && qRed(c) < 80 && qBlue(c) < 80; }
bool isRed(QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; }
// The darker green of label text.
bool isLabelGreen(QRgb c) { return qGreen(c) > 110 && qRed(c) < 60 && qBlue(c) < 60; }

bool anyPixel(const QImage& image, const QRect& area, bool (*test)(QRgb)) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y))) return true;
    return false;
}

class RefitOnAnXServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_.start()) GTEST_SKIP() << "no X server could be started";
        x_ = std::make_unique<testing::XSession>(xvfb_.display());
        ASSERT_TRUE(x_->ok());
    }
    void TearDown() override {
        if (refit_.state() != QProcess::NotRunning) {
            refit_.kill();
            refit_.waitForFinished(10000);
        }
    }

    void startRefit(const QString& emulation, const QString& locale) {
        QProcessEnvironment env = testing::xProgramEnvironment(xvfb_.display(), emulation);
        // No emulation folder: this Linux machine, as a user without it has.
        if (emulation.isEmpty()) env.remove(QStringLiteral("PX740_EMULATION"));
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("LANG"), locale);
        refit_.setProcessEnvironment(env);
        refit_.setProcessChannelMode(QProcess::SeparateChannels);
        refit_.start(px::testing::programDir() + QStringLiteral("/Refit"), QStringList());
        ASSERT_TRUE(refit_.waitForStarted(10000));
        window_ = x_->waitForWindow([](const QRect& r) { return r.size() == kWindowSize; }, 30000);
        ASSERT_TRUE(window_.has_value());
    }

    // The debug log so far, one line per text shown.
    QStringList logged() {
        log_ += QString::fromUtf8(refit_.readAllStandardError());
        QStringList lines;
        for (const QString& line : log_.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("Refit: "))) lines << line.mid(7);
        return lines;
    }
    bool waitForLog(const QString& line, qsizetype times = 1, int deadlineMs = 20000) {
        return processEventsUntil([&] { return logged().count(line) >= times; }, deadlineMs);
    }

    QImage picture() { return x_->grab(window_->rect).value_or(QImage()); }
    bool nextIsEnabled() {
        const QImage p = picture();
        return !p.isNull() && isGreen(p.pixel(kNext.x() - 40, kNext.y()));
    }
    void clickAt(QPoint inWindow) { x_->click(window_->rect.topLeft() + inWindow); }
    // Refit's other window (its question), mapped and drawn.
    std::optional<QRect> waitForQuestion() {
        const auto question = x_->waitForWindow([&](const QRect& r) { return r.width() >= 50 && r != window_->rect; });
        if (!question || !x_->waitForDrawn(question->rect)) return std::nullopt;
        return question->rect;
    }
    bool waitForNoQuestion() { return x_->waitForNoWindow([&](const QRect& r) { return r.width() >= 50 && r != window_->rect; }); }
    // A click on NEXT while it is disabled changes nothing to wait for:
    // Refit has handled it once it answers a ping sent after it.
    void clickDisabledNext() {
        clickAt(kNext);
        EXPECT_TRUE(x_->waitForHandled(window_->id));
    }

    void saveShot(const QString& name) {
        // The busy indicator under the progress line moves while Refit works.
        const QImage p = x_->waitForDrawn(window_->rect, 10000, kIndicator).value_or(QImage());
        ASSERT_FALSE(p.isNull());
        QDir().mkpath(QStringLiteral(PX_SCREENSHOT_DIR));
        EXPECT_TRUE(p.save(QStringLiteral(PX_SCREENSHOT_DIR "/") + name, "PNG"));
    }

    // The whole road of one language: waiting, NEXT, the result, the
    // countdown and the end of the program.
    void installAndClose(const QString& emulation, const QString& language) {
        ASSERT_TRUE(waitForLog(QStringLiteral("Ready to update device driver!")));
        // The first check, about 3 s after start, enables NEXT.
        ASSERT_TRUE(processEventsUntil([&] { return nextIsEnabled(); }, 20000));
        saveShot(QStringLiteral("refit-waiting-%1.png").arg(language));

        clickAt(kNext);
        ASSERT_TRUE(waitForLog(QStringLiteral("Update succeed!")));
        saveShot(QStringLiteral("refit-done-%1.png").arg(language));
        ASSERT_TRUE(processEventsUntil([&] { return refit_.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(refit_.exitCode(), 0);
        const QStringList lines = logged();
        const qsizetype result = lines.indexOf(QStringLiteral("Update succeed!"));
        EXPECT_EQ(lines.mid(result + 1), (QStringList{QStringLiteral("4second(s) to close"), QStringLiteral("3second(s) to close"),
                                                      QStringLiteral("2second(s) to close"), QStringLiteral("1second(s) to close"),
                                                      QStringLiteral("0second(s) to close")}));

        // The emulated machine has the driver: the mouse's node lists it.
        hid::LoopbackBackend none;
        setup::EmulatedMachine machine(emulation, &none);
        const auto devices = machine.storedDevices();
        ASSERT_TRUE(devices && devices->size() == 1);
        EXPECT_EQ(devices->front().lowerFilters, QStringList{QStringLiteral("velmar00001")});
        ASSERT_TRUE(machine.service(QStringLiteral("velmar00001")));
        EXPECT_TRUE(QFile::exists(machine.service(QStringLiteral("velmar00001"))->imagePath));
    }

    // An install whose end leaves the mouse with a problem: the result, in
    // the failure style, names the step.
    void failedInstall(const QString& language) {
        px::testing::EmulatorProcess emulator;
        ASSERT_TRUE(emulator.start());
        {
            // The mouse's node carries a filter whose driver is not there: the
            // restart after the install cannot start it.
            hid::EmulatedBackend hid(emulator.folder());
            const auto interfaces = hid.enumerate();
            ASSERT_EQ(interfaces.size(), 1u);
            setup::EmulatedMachine machine(emulator.folder(), &hid);
            setup::EmulatedDevice node;
            node.instanceId = setup::EmulatedMachine::mouseInstanceId(interfaces.front().hardwareIds);
            node.mouseInterface = true;
            node.upperFilters = QStringList{QStringLiteral("ghost")};
            ASSERT_TRUE(machine.putDevice(node).ok());
        }
        startRefit(emulator.folder(), language == QStringLiteral("0409") ? QStringLiteral("en_US.UTF-8") : QStringLiteral("zh_CN.UTF-8"));
        ASSERT_TRUE(processEventsUntil([&] { return nextIsEnabled(); }, 20000));
        clickAt(kNext);
        ASSERT_TRUE(waitForLog(QStringLiteral("Update failed! The device still has a problem after installing.")));
        saveShot(QStringLiteral("refit-failed-%1.png").arg(language));
        const QImage p = picture();
        EXPECT_TRUE(anyPixel(p, kProgressLine, isRed));
        EXPECT_FALSE(anyPixel(p, kProgressLine, isLabelGreen));
        refit_.kill();
        refit_.waitForFinished(10000);
        log_.clear();
    }

    px::testing::XvfbDisplay xvfb_;
    std::unique_ptr<testing::XSession> x_;
    QProcess refit_;
    QString log_;
    std::optional<testing::XWindow> window_;
};

TEST_F(RefitOnAnXServer, InstallsTheDriverAfterDiscardWasCancelledAndClosesAfterTheCountdown) {
    px::testing::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start());
    startRefit(emulator.folder(), QStringLiteral("en_US.UTF-8"));
    ASSERT_TRUE(processEventsUntil([&] { return nextIsEnabled(); }, 20000));

    // DISCARD asks; Escape is Cancel, and nothing changes.
    clickAt(kDiscard);
    ASSERT_TRUE(waitForQuestion().has_value());
    x_->key(XK_Escape);
    ASSERT_TRUE(waitForNoQuestion());
    EXPECT_EQ(refit_.state(), QProcess::Running);
    EXPECT_TRUE(nextIsEnabled());
    EXPECT_FALSE(QFile::exists(emulator.folder() + QStringLiteral("/machine/services.json")));

    installAndClose(emulator.folder(), QStringLiteral("0409"));
}

// DISCARD's question stands in the middle of the screen, in each language
// (its size changes with the texts).
TEST_F(RefitOnAnXServer, TheDiscardQuestionIsCentredOnTheScreen) {
    px::testing::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start());
    for (const auto& [locale, language] : {std::pair{"en_US.UTF-8", "0409"}, std::pair{"zh_CN.UTF-8", "0804"}, std::pair{"zh_TW.UTF-8", "0404"}}) {
        SCOPED_TRACE(locale);
        startRefit(emulator.folder(), QString::fromLatin1(locale));
        ASSERT_TRUE(waitForLog(QStringLiteral("Ready to update device driver!")));
        clickAt(kDiscard);
        const std::optional<QRect> question = waitForQuestion();
        ASSERT_TRUE(question.has_value());
        const QRectF screen(x_->screen());
        const QPointF offCentre = QRectF(*question).center() - screen.center();
        EXPECT_LE(std::abs(offCentre.x()), 1.0) << question->x() << "," << question->y() << " " << question->width() << "x" << question->height();
        EXPECT_LE(std::abs(offCentre.y()), 1.0) << question->x() << "," << question->y() << " " << question->width() << "x" << question->height();
        const QImage shown = x_->grab(x_->screen()).value_or(QImage());
        ASSERT_FALSE(shown.isNull());
        QDir().mkpath(QStringLiteral(PX_SCREENSHOT_DIR));
        EXPECT_TRUE(shown.save(QStringLiteral(PX_SCREENSHOT_DIR "/refit-discard-question-%1.png").arg(QString::fromLatin1(language)), "PNG"));
        x_->key(XK_Escape);
        ASSERT_TRUE(waitForNoQuestion());
        refit_.kill();
        refit_.waitForFinished(10000);
        ASSERT_TRUE(x_->waitForNoWindow([](const QRect& r) { return r.size() == kWindowSize; }));
        log_.clear();
    }
}

TEST_F(RefitOnAnXServer, SpeaksTheSystemsLanguage) {
    px::testing::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start());
    startRefit(emulator.folder(), QStringLiteral("zh_CN.UTF-8"));
    installAndClose(emulator.folder(), QStringLiteral("0804"));
}

TEST_F(RefitOnAnXServer, AnInstallThatLeavesTheDeviceWithAProblemSaysSoInRed) {
    for (const char* language : {"0409", "0804"}) {
        SCOPED_TRACE(language);
        failedInstall(QString::fromLatin1(language));
    }
}

TEST_F(RefitOnAnXServer, OnLinuxWithoutTheEmulationItSaysAtOnceThatThereIsNoDriverAndNextStaysDisabled) {
    for (const char* language : {"0409", "0804"}) {
        SCOPED_TRACE(language);
        startRefit(QString(), QString::fromLatin1(language) == QStringLiteral("0409") ? QStringLiteral("en_US.UTF-8") : QStringLiteral("zh_CN.UTF-8"));
        const QString line = QStringLiteral("This system has no driver to install for the mouse.");
        ASSERT_TRUE(waitForLog(line));
        EXPECT_EQ(logged().first(), line) << "the start-up's line says it at once";
        // It stays after the first check, about 3 s after start.
        ASSERT_TRUE(processEventsUntil([&] { return logged().count(line) >= 2; }, 20000));
        saveShot(QStringLiteral("refit-no-driver-%1.png").arg(QString::fromLatin1(language)));
        EXPECT_FALSE(nextIsEnabled());
        EXPECT_TRUE(anyPixel(picture(), kProgressLine, isRed));
        clickDisabledNext();
        EXPECT_EQ(refit_.state(), QProcess::Running);
        EXPECT_FALSE(logged().contains(QStringLiteral("searching drivers...")));
        refit_.kill();
        refit_.waitForFinished(10000);
        log_.clear();
    }
}

TEST_F(RefitOnAnXServer, WithoutTheMouseNextStaysDisabledAndTheLineIsRed) {
    px::testing::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start({QStringLiteral("--unplugged")}));
    startRefit(emulator.folder(), QStringLiteral("en_US.UTF-8"));
    // The line after the first check (the start-up's own comes first).
    ASSERT_TRUE(processEventsUntil([&] { return logged().count(QStringLiteral("Device not ready!")) >= 2; }, 20000));
    saveShot(QStringLiteral("refit-no-mouse-0409.png"));
    const QImage p = picture();
    EXPECT_FALSE(nextIsEnabled());
    EXPECT_TRUE(anyPixel(p, kProgressLine, isRed));
    clickDisabledNext();
    EXPECT_EQ(refit_.state(), QProcess::Running);
    EXPECT_FALSE(logged().contains(QStringLiteral("searching drivers...")));
}

}  // namespace
}  // namespace px
