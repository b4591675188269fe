#pragma once
// The main window over the mouse model, with the message dialog, Sentry's
// start and the end of the program replaced by stand-ins: the fixture of the
// tests that drive Tuner's window in process.

#include "core/services/ko_language.h"
#include "core/services/ko_thread.h"
#include "platform/clock/manual_clock.h"
#include "platform/devnotify/device_notifier.h"
#include "tuner/widgets/image_button.h"
#include "tuner/frame/main_window.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <memory>

namespace px::testing {

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() : programFolder(makeProgramFolder(true)), environment(rig.tunerEnvironment(programFolder, manualClock)) {
        environment.makeNotifier = [this] {
            auto n = std::make_unique<devnotify::ManualNotifier>();
            notifier = n.get();
            return n;
        };
        environment.terminate = [this] { ++terminations; };
    }
    void TearDown() override {
        window.reset();
        TkoThread::WaitForIdle();
        TkoLanguage::resetCurrentTable();
    }

    TPX740CfgMain& open() {
        window = std::make_unique<TPX740CfgMain>(*rig.dm, environment);
        QObject::connect(window.get(), &TPX740CfgMain::closed, [this] { ++closings; });
        return *window;
    }
    // Opens the window and runs its start-up with the mouse present.
    TPX740CfgMain& start() {
        TPX740CfgMain& w = open();
        EXPECT_TRUE(w.FormCreate());
        w.show();
        return w;
    }
    template <class T = ImageButton>
    T* control(const char* name) {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    TunerRig rig;
    QString programFolder;
    // The window's timers, never advanced unless a test moves them; outlives
    // the window.
    clock::ManualClock manualClock;
    TunerEnvironment environment;
    devnotify::ManualNotifier* notifier = nullptr;
    DialogStandIn dialog;
    std::unique_ptr<TPX740CfgMain> window;
    int terminations = 0;
    int closings = 0;
};

}  // namespace px::testing
