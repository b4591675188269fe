#include "sentry/frame/sentry_main_block.h"

#include "core/device/device_encoders.h"
#include "core/services/ko_language.h"
#include "core/services/start_notices.h"
#include "platform/ipc/single_instance.h"
#include "sentry/frame/monitor_main.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdio>

namespace px {

namespace {

// Sentry has no window of its own: what it must tell at its start goes to
// its standard error and, where there is a tray, into a balloon of its icon.
// A balloon may pass unseen, so Sentry never takes it for the user told:
// stored settings found damaged stay unsaved over until Tuner, which tells
// in a dialog, has saved them.
void tellAtStart(TPX740MonMain& window, const StartNotice& notice) {
    std::fprintf(stderr, "Sentry: %s %s\n", qPrintable(notice.text), qPrintable(notice.detail));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        window.trayIcon().showMessage(QStringLiteral("Sentry"), TranslateText(notice.text) + QLatin1Char('\n') + shownDetail(notice.detail),
                                      QSystemTrayIcon::Warning);
}

}  // namespace

int SentryMainBlock(const SentryEnvironment& environment) {
    ipc::SingleInstance instance(identity::kSentryWindowClass.toString());
    if (!instance.tryAcquire()) {
        // Another Sentry runs: this one ends silently. A lock that cannot be
        // taken at all is said, and the start counts as failed.
        if (instance.problem().isEmpty()) return 0;
        std::fprintf(stderr, "Sentry cannot start: %s\n", qPrintable(instance.problem()));
        return 1;
    }

    SentryEnvironment env = environment;
    if (env.data.programFolder.isEmpty()) env.data.programFolder = env.resolvedProgramFolder();
    // The tray menu closing is no reason to end.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    int code = 0;
    {
        TDM dm(env.data);
        TPX740MonMain window(dm, env);
        window.FormCreate();
        if (const auto missing = missingProgramFile(env.data.programFolder, true, true)) tellAtStart(window, *missing);
        if (const auto language = languageFileNotice(env.data.programFolder, window.language().lastLoadError())) tellAtStart(window, *language);
        if (const auto emulation = emulationNotice()) tellAtStart(window, *emulation);
        for (const StoreDamage& damage : dm.damages())
            tellAtStart(window, storeDamageNotice(damage.where, damage.keptAt, damage.copyFailed, damage.shown == StoreDamage::Shown::Defaults));
        // A request heard by a loop of the start-up ended that loop alone;
        // the main loop is not run then.
        if (!env.askedToEnd()) code = QApplication::exec();
    }
    instance.release();
    return code;
}

}  // namespace px
