#pragma once
// The real Tuner program on the test's X server, against the emulator
// process, with a stand-in for Sentry's window (so that none is started):
// what the end-to-end tests drive as a user would.
#include "emulator/process/emulator_process.h"
#include "platform/ipc/window_messages.h"
#include "testing/sandbox.h"
#include "testing/tuner_window.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <memory>

namespace px::testing {

class TunerProcess {
public:
    TunerProcess() : sentry_(QStringLiteral("TPX740MonMain")) {}
    ~TunerProcess() { stop(); }

    // Starts the emulator, the stand-in and Tuner on `display`.
    bool start(const QString& display) {
        if (!emulator_.start() || !sentry_.listen()) return false;
        sentry_.setHandler([this](const ipc::Message& m) { sentryReceived.push_back(m); });
        tuner_.setProcessEnvironment(xProgramEnvironment(display, emulator_.folder()));
        tuner_.setProcessChannelMode(QProcess::ForwardedChannels);
        tuner_.start(programDir() + QStringLiteral("/Tuner"), QStringList());
        return tuner_.waitForStarted(10000);
    }

    // Asks Tuner to end as Sentry does; its exit code (-1 when it had to be
    // killed).
    int stop() {
        if (tuner_.state() == QProcess::NotRunning) return tuner_.exitCode();
        ipc::postMessage(QStringLiteral("TPX740CfgMain"), {ipc::WM_MONITOR_EXIT, 0, 0});
        px::testing::processEventsUntil([&] { return tuner_.state() == QProcess::NotRunning; }, 15000);
        if (tuner_.state() == QProcess::NotRunning) return tuner_.exitCode();
        tuner_.kill();
        tuner_.waitForFinished(5000);
        return -1;
    }

    px::testing::EmulatorProcess& emulator() { return emulator_; }
    QProcess& tuner() { return tuner_; }
    std::vector<ipc::Message> sentryReceived;

private:
    px::testing::EmulatorProcess emulator_;
    ipc::Endpoint sentry_;
    QProcess tuner_;
};

// A test of Tuner on an X server of its own: the server, Tuner against the
// emulator, the user's session at the server and Tuner's main window,
// drawn (with `applyEnabled`, once it has seen the mouse). Skipped where no
// X server can start.
class TunerOnAnXServerTest : public ::testing::Test {
protected:
    explicit TunerOnAnXServerTest(bool applyEnabled = false) : applyEnabled_(applyEnabled) {}
    void SetUp() override {
        if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
        ASSERT_TRUE(tuner.start(xvfb.display()));
        x = std::make_unique<XSession>(xvfb.display());
        ASSERT_TRUE(x->ok());
        main = waitForTunerWindow(*x, applyEnabled_);
        ASSERT_TRUE(main.has_value());
    }

    XvfbDisplay xvfb;
    TunerProcess tuner;
    std::unique_ptr<XSession> x;
    std::optional<QRect> main;

private:
    bool applyEnabled_;
};

}  // namespace px::testing
