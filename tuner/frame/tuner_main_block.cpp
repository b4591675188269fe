#include "tuner/frame/tuner_main_block.h"

#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "core/services/ko_language.h"
#include "core/services/ko_thread.h"
#include "core/services/start_notices.h"
#include "platform/ipc/single_instance.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/frame/main_window.h"
#include "tuner/widgets/message_dialog.h"
#include "tuner/frame/start_notice_box.h"
#include "tuner/frame/start_up_warm_up.h"
#include "tuner/sequence_guard/responsive_wait.h"
#include "tuner/widgets/skin_prefetch.h"
#include "ui/language/application_title.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>

#include <cstdio>
#include <utility>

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
    // The fonts every control and notice measures, and the session bus that
    // the first control reporting to assistive tools connects to, are
    // opened on workers from the start.
    StartFontWarmUp();
    StartSessionBusWarmUp();
    const QString folder = environment.resolvedProgramFolder();
    // The pictures of the main window (its icon, its background, the
    // buttons, the pages' controls) are decoded while the checks run, the
    // stores load and the controls are built. Whatever the start-up did not
    // take is dropped however it ends.
    const QString skin = skinFolder(folder);
    const QString iconFile = skin + QStringLiteral("/icons/mainicon.ico");
    auto prefetch = std::make_shared<TSkinPrefetch>(QStringList{iconFile, skin + QStringLiteral("/dialog/mainback.png"),
                                                                      skin + QStringLiteral("/buttons"), skin + QStringLiteral("/controls")});
    ImageDataBase().SetPrefetch(prefetch);
    struct PrefetchDrop {
        ~PrefetchDrop() { ImageDataBase().SetPrefetch(nullptr); }
    } dropPrefetch;
    // However the start ends, the caller hears of it once.
    struct StartUpEnd {
        std::function<void()> told;
        void operator()() {
            if (told) std::exchange(told, nullptr)();
        }
        ~StartUpEnd() { (*this)(); }
    } startUpEnded{environment.startUpEnded};
    // The notices before the window speak the system's language, and carry
    // the application's title as every window of Tuner does.
    TkoLanguage startLanguage(nullptr, folder);
    startLanguage.SetLang(TkoLanguage::GetOSDefaultLang());
    setApplicationTitle(TranslateText(identity::kTunerTitle.toString()));
    // Asked to end while a notice was open: it closed with a cancel result,
    // and neither another notice nor the window follows.
    const auto tellAs = [&](const char* title, const QString& text, const QString& detail) {
        if (environment.askedToEnd()) return;
        ShowMessageDialog(TranslateText(QString::fromLatin1(title)), TranslateText(text), shownDetail(detail));
    };
    const auto tell = [&](const QString& text, const QString& detail) { tellAs(start_text::kError, text, detail); };
    // What the start can go on without is told as a warning, and logged.
    const auto warn = [&](const StartNotice& notice, const QString& then = QString()) {
        std::fprintf(stderr, "Tuner: %s %s\n", qPrintable(notice.text), qPrintable(notice.detail));
        const QString text = then.isEmpty() ? TranslateText(notice.text) : TranslateText(notice.text) + QLatin1Char(' ') + TranslateText(then);
        tellAs(start_text::kWarning, text, notice.detail);
    };

    ipc::SingleInstance instance(identity::kTunerWindowClass.toString());
    if (!instance.tryAcquire()) {
        // Another Tuner runs: this one ends silently. A lock that cannot be
        // taken at all is said, and the start counts as failed.
        if (instance.problem().isEmpty()) return 0;
        std::fprintf(stderr, "Tuner cannot start: %s\n", qPrintable(instance.problem()));
        tell(QString::fromLatin1(start_text::kNoRuntimeFolder), instance.problem());
        return 1;
    }
    // Without the skin no window of Tuner can be closed by the pointer: the
    // install is incomplete.
    if (const auto missing = missingProgramFile(folder, true, false)) {
        std::fprintf(stderr, "Tuner cannot start: %s is missing\n", qPrintable(missing->detail));
        const QString text = TranslateText(missing->text) + QLatin1Char(' ') + TranslateText(QString::fromLatin1(start_text::kReinstall));
        if (!environment.askedToEnd()) ShowPlainNotice(applicationTitle(), text, missing->detail);
        instance.release();
        return 1;
    }
    // A missing config.ini reads as an empty one: the defaults apply.
    if (const auto missing = missingProgramFile(folder, false, true))
        warn(*missing, QString::fromLatin1(start_text::kEmptyConfigUsed));
    if (const auto language = languageFileNotice(folder, startLanguage.lastLoadError())) warn(*language);
    if (const auto emulation = emulationNotice()) {
        std::fprintf(stderr, "Tuner: %s\n", qPrintable(emulation->detail));
        tell(emulation->text, emulation->detail);
    }
    if (environment.askedToEnd()) return 0;

    // The protocol's pauses keep the window answering.
    setDeviceSleeper(waitHandlingEvents);

    TunerEnvironment env = environment;
    if (env.data.programFolder.isEmpty()) env.data.programFolder = folder;

    // The window decides when the program ends, not the last window closing
    // (a message dialog at start-up is the only window for a while).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QIcon icon = iconFromPrefetch(prefetch.get(), iconFile);
    if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);
    // From here the cache alone holds the pictures decoded ahead.
    prefetch.reset();

    int code = 0;
    {
        TDM dm(env.data);
        // Stored settings found damaged are told before anything can be
        // saved over them; their bytes are kept already.
        for (const StoreDamage& damage : dm.damages())
            warn(storeDamageNotice(damage.where, damage.keptAt, damage.copyFailed, damage.shown == StoreDamage::Shown::Defaults));
        if (environment.askedToEnd()) {
            setDeviceSleeper(nullptr);
            return 0;
        }
        dm.damagesTold();
        TPX740CfgMain window(dm, env);
        const bool started = window.FormCreate();
        // A skin that is not whole: the window draws its buttons plainly.
        if (const auto skinProblem = skinNotice(skin, ImageDataBase().unusablePictures()); started && skinProblem) warn(*skinProblem);
        if (started && !environment.askedToEnd()) {
            centreOnScreen(window);
            window.show();
            if (shownObserver()) shownObserver()(window);
        }
        // What the start-up did not ask for is not kept (without the mouse,
        // nothing was). Dropped once the window is up: the workers finish the
        // picture they are on first.
        ImageDataBase().SetPrefetch(nullptr);
        startUpEnded();
        // A request heard by a loop of the start-up (a notice's, a device
        // pause's) ended that loop alone; the window's loop is not run then.
        if (!environment.askedToEnd()) code = QApplication::exec();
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
