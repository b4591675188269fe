#include "tuner/frame/tuner_main_block.h"

#include "core/services/ko_language.h"
#include "core/services/ko_thread.h"
#include "platform/clock/manual_clock.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/ipc/single_instance.h"
#include "core/services/start_notices.h"
#include "tuner/frame/main_window.h"
#include "tuner/frame/start_notice_box.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "core/store/default_profiles.h"
#include "tuner/apply/apply_sequence.h"
#include "tuner/tests/tuner_rig.h"
#include "testing/pipe_release.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace px;
using namespace px::testing;

namespace {

// The whole program in this process: its event loop runs until the window
// ends it, as in the program itself.
class TunerMainBlockTest : public ::testing::Test {
protected:
    TunerMainBlockTest() : programFolder(makeProgramFolder(true)), environment(rig.tunerEnvironment(programFolder, manualClock)) {
        environment.data.programFolder = programFolder;
        // The application's own end of the program: the block runs its loop.
        environment.terminate = nullptr;
    }
    void TearDown() override {
        setTunerShownObserver({});
        TkoLanguage::resetCurrentTable();
    }

    TunerRig rig;
    QString programFolder;
    // The window's timers, never advanced unless a test moves them; outlives
    // the window.
    clock::ManualClock manualClock;
    TunerEnvironment environment;
};

void postToTuner(std::uint32_t message) {
    ipc::postMessage(QStringLiteral("TPX740CfgMain"), ipc::Message{message, 0, 0});
}

}  // namespace

TEST_F(TunerMainBlockTest, ASecondTunerEndsAtOnceAndTouchesNothing) {
    ipc::SingleInstance first(QStringLiteral("TPX740CfgMain"));
    ASSERT_TRUE(first.tryAcquire());
    TunerEnvironment fresh = environment;
    fresh.data.registryBackend = registry::makeMemoryBackend();
    fresh.data.documentsFolder = makeTempDir(QStringLiteral("documents"));
    bool shown = false;
    setTunerShownObserver([&](TPX740CfgMain&) { shown = true; });

    EXPECT_EQ(TunerMainBlock(fresh), 0);

    EXPECT_FALSE(shown);
    EXPECT_TRUE(snapshotStores(fresh.data.registryBackend, fresh.data.documentsFolder).empty());
    EXPECT_FALSE(ipc::findWindow(QStringLiteral("TPX740CfgMain")));
}

TEST_F(TunerMainBlockTest, ARuntimeFolderThatCannotBeUsedIsSaidAndTheStartFails) {
    // Someone else's link where the folder of the locks should be.
    const QByteArray saved = qgetenv("PX740_RUNTIME_DIR");
    const QString runtime = makeTempDir(QStringLiteral("runtime"));
    ASSERT_TRUE(QFile::link(makeTempDir(QStringLiteral("elsewhere")), runtime + QStringLiteral("/px740")));
    qputenv("PX740_RUNTIME_DIR", QFile::encodeName(runtime));
    bool shown = false;
    setTunerShownObserver([&](TPX740CfgMain&) { shown = true; });
    DialogStandIn dialog;

    const int code = TunerMainBlock(environment);

    qputenv("PX740_RUNTIME_DIR", saved);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(shown);
    // Not only on standard error: the user sees why nothing opened.
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(start_text::kNoRuntimeFolder));
    EXPECT_TRUE(dialog.shown[0].text1.contains(runtime + QStringLiteral("/px740"))) << dialog.shown[0].text1.toStdString();
    ipc::SingleInstance lock(QStringLiteral("TPX740CfgMain"));
    EXPECT_TRUE(lock.tryAcquire());
    EXPECT_TRUE(lock.problem().isEmpty());
}

// Asked to end while the first of two notices is open (the signal's
// handler ends the notice's loop; here the notice stands in for it): no
// further notice, no window, and the program ends as its window would.
TEST_F(TunerMainBlockTest, AnEndAskedDuringANoticeEndsTheStart) {
    ASSERT_TRUE(QFile::remove(programFolder + QStringLiteral("/config.ini")));
    ASSERT_TRUE(QFile::remove(programFolder + QStringLiteral("/ko.local")));
    bool asked = false;
    environment.endRequested = [&] { return asked; };
    bool shown = false;
    setTunerShownObserver([&](TPX740CfgMain&) { shown = true; });
    DialogStandIn dialog(TFrmMessageDialog::kResultCancel);
    dialog.onShown = [&] { asked = true; };

    EXPECT_EQ(TunerMainBlock(environment), 0);

    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(ipc::findWindow(QStringLiteral("TPX740CfgMain")));
    ipc::SingleInstance next(QStringLiteral("TPX740CfgMain"));
    EXPECT_TRUE(next.tryAcquire());
}

TEST_F(TunerMainBlockTest, AMissingPartOfTheInstallIsNamedAndNoWindowOpens) {
    struct Case {
        const char* missing;
        const char* text;
        bool plainBox;  // the skin is gone: the desktop's own message box
    };
    for (const Case& c : {Case{"Images", start_text::kImagesMissing, true}}) {
        SCOPED_TRACE(c.missing);
        TunerEnvironment env = environment;
        env.programFolder = makeProgramFolder(true);
        env.data.programFolder = env.programFolder;
        ASSERT_TRUE(QFile::remove(env.programFolder + QLatin1Char('/') + QLatin1String(c.missing)));
        bool shown = false;
        setTunerShownObserver([&](TPX740CfgMain&) { shown = true; });
        DialogStandIn dialog;
        std::vector<QString> plain;
        const auto previous = setPlainNoticeResponder([&](const QString&, const QString& text, const QString& detail) { plain.push_back(text + '|' + detail); });

        EXPECT_EQ(TunerMainBlock(env), 1);

        setPlainNoticeResponder(previous);
        EXPECT_FALSE(shown);
        const QString expected = QString::fromLatin1(c.text) + ' ' + QString::fromLatin1(start_text::kReinstall) + '|' +
                                 env.programFolder + '/' + QLatin1String(c.missing);
        if (c.plainBox) {
            EXPECT_EQ(plain, std::vector<QString>{expected});
            EXPECT_TRUE(dialog.shown.empty());
        } else {
            EXPECT_TRUE(plain.empty());
            ASSERT_EQ(dialog.shown.size(), 1u);
            EXPECT_EQ(dialog.shown[0].text + '|' + dialog.shown[0].text1, expected);
        }
        EXPECT_TRUE(sentryStartedIn(env.programFolder).isEmpty());
        ipc::SingleInstance next(QStringLiteral("TPX740CfgMain"));
        EXPECT_TRUE(next.tryAcquire());
    }
}

// Ends the program once its window is up.
void endWhenShown() {
    setTunerShownObserver([](TPX740CfgMain& window) { QTimer::singleShot(0, &window, [] { postToTuner(ipc::WM_MONITOR_EXIT); }); });
}

// A missing config.ini reads as an empty one: Tuner says so and goes on.
TEST_F(TunerMainBlockTest, AMissingConfigIniIsToldAndTheStartGoesOnAsWithAnEmptyFile) {
    ASSERT_TRUE(QFile::remove(programFolder + QStringLiteral("/config.ini")));
    DialogStandIn dialog;
    endWhenShown();

    EXPECT_EQ(TunerMainBlock(environment), 0);

    ASSERT_GE(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].title, QString::fromLatin1(start_text::kWarning));
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(start_text::kConfigMissing) + ' ' + QString::fromLatin1(start_text::kEmptyConfigUsed));
    EXPECT_EQ(dialog.shown[0].text1, programFolder + QStringLiteral("/config.ini"));
}

// A missing ko.local is told (in English: there is nothing to translate with).
TEST_F(TunerMainBlockTest, AMissingLanguageFileIsTold) {
    ASSERT_TRUE(QFile::remove(programFolder + QStringLiteral("/ko.local")));
    DialogStandIn dialog;
    endWhenShown();

    EXPECT_EQ(TunerMainBlock(environment), 0);

    ASSERT_GE(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(start_text::kLanguageMissing));
    EXPECT_EQ(dialog.shown[0].text1, programFolder + QStringLiteral("/ko.local is missing"));
}

// A stored value found damaged is told before the window, with where its
// bytes are kept; only then may Tuner's Apply save over it.
TEST_F(TunerMainBlockTest, ADamagedStoredValueIsToldBeforeTheWindowAndOnlyThenSavedOver) {
    registry::Key key;
    ASSERT_EQ(registry::openKey(environment.data.registryBackend, registry::HKEY_CURRENT_USER, defaults::kRegistryKeyPath.toString(),
                                registry::OpenMode::Create, key),
              registry::Error::None);
    std::vector<std::uint8_t> garbage(TProfileSettingGroup::kSize, 0xE1);  // names of private-use characters
    ASSERT_EQ(key.writeBinary(QStringLiteral("ProfileSettingGroup.pfd"), garbage), registry::Error::None);
    DialogStandIn dialog;
    std::size_t dialogsBeforeWindow = 99;
    std::vector<std::uint8_t> storedAtWindow;
    setTunerShownObserver([&](TPX740CfgMain& window) {
        dialogsBeforeWindow = dialog.shown.size();
        key.readBinary(QStringLiteral("ProfileSettingGroup.pfd"), storedAtWindow);
        QTimer::singleShot(0, &window, [&window] {
            window.ApplyToDevice();
            postToTuner(ipc::WM_MONITOR_EXIT);
        });
    });

    EXPECT_EQ(TunerMainBlock(environment), 0);

    ASSERT_EQ(dialogsBeforeWindow, 1u);
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(start_text::kStoredDefaults));
    EXPECT_EQ(dialog.shown[0].text1,
              QStringLiteral("Kept as it was in ProfileSettingGroup.pfd.damaged-1"));
    EXPECT_EQ(storedAtWindow, garbage) << "nothing saved over it before the user was told";
    std::vector<std::uint8_t> after;
    ASSERT_EQ(key.readBinary(QStringLiteral("ProfileSettingGroup.pfd"), after), registry::Error::None);
    EXPECT_NE(after, garbage) << "Apply saves once the user knows";
}

// A named pipe in the place of a stored value's file: Tuner starts, tells
// which file it cannot read, and its Apply, which may not save over it,
// names it again.
TEST_F(TunerMainBlockTest, ANamedPipeInPlaceOfAStoredValueIsToldAndNamedWhenApplyCannotSave) {
    const QString store = makeTempDir(QStringLiteral("registry"));
    environment.data.registryBackend = registry::makeFileBackend(store + QStringLiteral("/user"), store + QStringLiteral("/machine"));
    TDM(environment.data);  // a first start stores everything
    const QString pipe = store + QStringLiteral("/user/software.k/rvmouseseriesx740.k/profilesettinggroup.pfd.v");
    ASSERT_TRUE(QFile::remove(pipe));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    PipeRelease release({pipe});
    DialogStandIn dialog;
    setTunerShownObserver([&](TPX740CfgMain& window) {
        QTimer::singleShot(0, &window, [&window] {
            window.ApplyToDevice();
            postToTuner(ipc::WM_MONITOR_EXIT);
        });
    });

    EXPECT_EQ(TunerMainBlock(environment), 0);
    ASSERT_TRUE(release.finished()) << "the start waited on the pipe";

    const QString detail = pipe + QStringLiteral(" cannot be read and is left as it is");
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(start_text::kStoredDefaults));
    EXPECT_EQ(dialog.shown[0].text1, detail);
    EXPECT_EQ(dialog.shown[1].text, QString::fromLatin1(apply_text::kNotSaved));
    EXPECT_EQ(dialog.shown[1].text1, detail);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Without the skin's pictures (a missing language folder) the window still
// has its buttons, drawn plainly, and the user is told why it looks bare.
TEST_F(TunerMainBlockTest, AMissingSkinFolderIsToldAndTheWindowCanStillBeClosed) {
    ASSERT_TRUE(QFile::remove(programFolder + QStringLiteral("/Images")));
    ASSERT_TRUE(QDir().mkpath(programFolder + QStringLiteral("/Images")));
    ASSERT_TRUE(QFile::link(programDir() + QStringLiteral("/Images/ko.vgstyle"), programFolder + QStringLiteral("/Images/ko.vgstyle")));
    DialogStandIn dialog;
    bool plainly = false;
    setTunerShownObserver([&](TPX740CfgMain& window) {
        auto* close = window.findChild<ImageButton*>(QStringLiteral("BSBTNCLOSE"));
        ASSERT_NE(close, nullptr);
        plainly = close->drawnPlainly() && close->isVisible();
        QTimer::singleShot(0, close, [close] { close->click(); });
    });

    EXPECT_EQ(TunerMainBlock(environment), 0);

    EXPECT_TRUE(plainly);
    ASSERT_FALSE(dialog.shown.empty());
    EXPECT_EQ(dialog.shown.back().text, QString::fromLatin1(start_text::kSkinDamaged));
    EXPECT_EQ(dialog.shown.back().text1, programFolder + QStringLiteral("/Images/0409 is missing"));
}

// A whole skin asks for no picture it does not have.
TEST_F(TunerMainBlockTest, AWholeSkinIsNotToldAsDamaged) {
    DialogStandIn dialog;
    endWhenShown();
    EXPECT_EQ(TunerMainBlock(environment), 0);
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_TRUE(ImageDataBase().unusablePictures().isEmpty()) << ImageDataBase().unusablePictures().join(' ').toStdString();
}

TEST_F(TunerMainBlockTest, AnEmulationFolderOthersCanWriteIsSaidBeforeTheWindow) {
    const QString folder = makeTempDir(QStringLiteral("emulation"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    qputenv("PX740_EMULATION", QFile::encodeName(folder));
    DialogStandIn dialog;
    std::size_t dialogsBeforeWindow = 99;
    setTunerShownObserver([&](TPX740CfgMain& window) {
        dialogsBeforeWindow = dialog.shown.size();
        QTimer::singleShot(0, &window, [] { postToTuner(ipc::WM_MONITOR_EXIT); });
    });

    TunerMainBlock(environment);

    qunsetenv("PX740_EMULATION");
    EXPECT_EQ(dialogsBeforeWindow, 1u);
    ASSERT_GE(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(start_text::kEmulationRefused));
    EXPECT_TRUE(dialog.shown[0].text1.contains(folder)) << dialog.shown[0].text1.toStdString();
}

TEST_F(TunerMainBlockTest, WithoutTheMouseItEndsAfterTheDialogWhateverTheAnswer) {
    rig.unplug();
    for (int answer : {TFrmMessageDialog::kResultOK, TFrmMessageDialog::kResultCancel}) {
        SCOPED_TRACE(answer);
        DialogStandIn dialog(answer);
        const StoreSnapshot before = rig.snapshot();
        bool shown = false;
        setTunerShownObserver([&](TPX740CfgMain&) { shown = true; });
        // Should it not end, this ends the test instead of hanging it.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(20000);

        EXPECT_EQ(TunerMainBlock(environment), 0);

        EXPECT_FALSE(timedOut);
        EXPECT_FALSE(shown);
        ASSERT_EQ(dialog.shown.size(), 1u);
        EXPECT_EQ(dialog.shown[0].title, "No Device Found!");
        EXPECT_EQ(rig.snapshot(), before);
        QCoreApplication::processEvents();
        EXPECT_TRUE(sentryStartedIn(programFolder).isEmpty());
        // The lock is free again.
        ipc::SingleInstance next(QStringLiteral("TPX740CfgMain"));
        EXPECT_TRUE(next.tryAcquire());
    }
}

// The mouse is there, but no rule gives its node to this user: the user is
// told so, never that there is no mouse, and the program ends as without one.
TEST_F(TunerMainBlockTest, AMouseThisUserMayNotOpenIsToldAsSuchAndItEnds) {
    rig.backend.setOpenError(QString::fromLatin1(TunerRig::kMousePath), EACCES);
    DialogStandIn dialog;
    const StoreSnapshot before = rig.snapshot();
    bool shown = false;
    setTunerShownObserver([&](TPX740CfgMain&) { shown = true; });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(20000);

    EXPECT_EQ(TunerMainBlock(environment), 0);

    EXPECT_FALSE(shown);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].title, "Mouse Access Denied!");
    EXPECT_EQ(dialog.shown[0].text, "The mouse is connected, but this system does not let you open it.");
    EXPECT_EQ(dialog.shown[0].text1, "See step 3 of \"A real mouse\" in the README.");
    EXPECT_EQ(rig.snapshot(), before);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sentryStartedIn(programFolder).isEmpty());
}

TEST_F(TunerMainBlockTest, RunsUntilSentryEndsItAndAppliesWhatWasLeftPending) {
    SentryStandIn sentry;
    TPX740CfgMain* seen = nullptr;
    bool visible = false;
    setTunerShownObserver([&](TPX740CfgMain& window) {
        seen = &window;
        visible = window.isVisible();
        QTimer::singleShot(0, &window, [&window] {
            // An Apply whose pointer settings are still on their way, and a
            // desktop setting waiting for its timer, when Sentry ends Tuner.
            window.state().PointerSettingsBlock.view().setWheelScrollLines(9);
            window.ApplyToDevice();
            window.dm().currentProfileInfo().view().configInfo().setDoubleClickSpeed(650);
            window.ScheduleAction(QStringLiteral("SETDOUBLECLICKSPEED"));
            postToTuner(ipc::WM_MONITOR_EXIT);
        });
    });

    EXPECT_EQ(TunerMainBlock(environment), 0);

    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(visible);
    EXPECT_EQ(sentry.activations, 1);
    const input::PointerState pointer = rig.pointer.current();
    EXPECT_EQ(pointer.wheelScrollLines, 9);
    EXPECT_EQ(pointer.doubleClickTime, 650);
    EXPECT_FALSE(ipc::findWindow(QStringLiteral("TPX740CfgMain")));
}

TEST_F(TunerMainBlockTest, ClosingTheWindowEndsTheProgram) {
    setTunerShownObserver([](TPX740CfgMain& window) { QTimer::singleShot(0, &window, [&window] { window.BSBTNCLOSEClick(); }); });
    EXPECT_EQ(TunerMainBlock(environment), 0);
    EXPECT_TRUE(rig.device->sent.empty());
}

TEST_F(TunerMainBlockTest, TheStartUpEndsOnceBeforeTheEventLoopWithTheWindowOrWithout) {
    std::vector<std::string> order;
    environment.startUpEnded = [&] { order.push_back("start-up ended"); };
    setTunerShownObserver([&](TPX740CfgMain& window) {
        order.push_back("shown");
        QTimer::singleShot(0, &window, [&] {
            order.push_back("event loop");
            postToTuner(ipc::WM_MONITOR_EXIT);
        });
    });
    EXPECT_EQ(TunerMainBlock(environment), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"shown", "start-up ended", "event loop"}));

    // A second Tuner, and one without the mouse.
    order.clear();
    {
        ipc::SingleInstance first(QStringLiteral("TPX740CfgMain"));
        ASSERT_TRUE(first.tryAcquire());
        EXPECT_EQ(TunerMainBlock(environment), 0);
    }
    EXPECT_EQ(order, std::vector<std::string>{"start-up ended"});
    order.clear();
    rig.unplug();
    DialogStandIn dialog;
    EXPECT_EQ(TunerMainBlock(environment), 0);
    EXPECT_EQ(order, std::vector<std::string>{"start-up ended"});
}
