#include "tuner/frame/tuner_main_block.h"

#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "core/services/ko_thread.h"
#include "platform/ipc/single_instance.h"
#include "tuner/frame/main_window.h"
#include "tuner/sequence_guard/responsive_wait.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>

#include <cstdio>

namespace px {

namespace {

std::function<void(TPX740CfgMain&)>& shownObserver() {
    static std::function<void(TPX740CfgMain&)> observer;
    return observer;
}

void centreOnScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace

void setTunerShownObserver(std::function<void(TPX740CfgMain&)> observer) { shownObserver() = std::move(observer); }

int TunerMainBlock(const TunerEnvironment& environment) {
    ipc::SingleInstance instance(identity::kTunerWindowClass.toString());
    if (!instance.tryAcquire()) {
        // Another Tuner runs: this one ends silently. A lock that cannot be
        // taken at all is said, and the start counts as failed.
        if (instance.problem().isEmpty()) return 0;
        std::fprintf(stderr, "Tuner cannot start: %s\n", qPrintable(instance.problem()));
        return 1;
    }

    // The protocol's pauses keep the window answering.
    setDeviceSleeper(waitHandlingEvents);

    TunerEnvironment env = environment;
    const QString folder = env.resolvedProgramFolder();
    if (env.data.programFolder.isEmpty()) env.data.programFolder = folder;

    // The window decides when the program ends, not the last window closing
    // (a message dialog at start-up is the only window for a while).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QIcon icon(folder + QStringLiteral("/Images/0409/icons/mainicon.ico"));
    if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);

    int code = 0;
    {
        TDM dm(env.data);
        TPX740CfgMain window(dm, env);
        if (window.FormCreate()) {
            centreOnScreen(window);
            window.show();
            if (shownObserver()) shownObserver()(window);
        }
        code = QApplication::exec();
        // A desktop setting the user made last must not be lost, and the
        // program never ends under a running Apply worker.
        window.deferredSetting().flush();
        TkoThread::WaitForIdle();
    }
    setDeviceSleeper(nullptr);
    instance.release();
    return code;
}

}  // namespace px
