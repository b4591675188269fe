/*
 * Runs Sentry's start-up under the single-instance lock. A second instance returns 0 at once.
 * Otherwise the data module and the main window are built, FormCreate runs, an optional observer
 * gets the started window, and the event loop's exit code is returned.
 */
#include "sentry/sentry_main_block.h"

#include "core/device/device_encoders.h"
#include "platform/ipc/single_instance.h"
#include "sentry/monitor_main.h"

#include <QApplication>

namespace px {

namespace {

std::function<void(TPX740MonMain&)>& startedObserver() {
    static std::function<void(TPX740MonMain&)> observer;
    return observer;
}

}  // namespace

void setSentryStartedObserver(std::function<void(TPX740MonMain&)> observer) { startedObserver() = std::move(observer); }

int SentryMainBlock(const SentryEnvironment& environment) {
    ipc::SingleInstance instance(identity::kSentryWindowClass.toString());
    if (!instance.tryAcquire()) return 0;

    SentryEnvironment env = environment;
    if (env.data.programFolder.isEmpty()) env.data.programFolder = env.resolvedProgramFolder();
    // The tray menu closing is no reason to end.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    int code = 0;
    {
        TDM dm(env.data);
        TPX740MonMain window(dm, env);
        window.FormCreate();
        if (startedObserver()) startedObserver()(window);
        code = QApplication::exec();
    }
    // The lock is released only after the block has destroyed the window and the data module.
    instance.release();
    return code;
}

}  // namespace px
