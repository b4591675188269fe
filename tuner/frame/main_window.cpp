#include "tuner/frame/main_window.h"

#include "assets/skin/skin_palette.h"
#include "core/store/data_module.h"
#include "core/device/device_encoders.h"
#include "core/device/ko_hid_data.h"
#include "core/device/ko_hid_event.h"
#include "core/services/ko_language.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/hid.h"
#include "platform/input/pointer_settings.h"
#include "platform/ipc/window_messages.h"
#include "tuner/buttons/button_assignment.h"
#include "tuner/dialogs/help_form.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/buttons/macro_buttons.h"
#include "tuner/widgets/message_dialog.h"
#include "tuner/apply/monitor_link.h"
#include "tuner/pages/sensitivity_page.h"
#include "tuner/pages/settings_pages.h"
#include "tuner/frame/preset_menu.h"
#include "tuner/frame/qt_translation.h"
#include "tuner/sequence_guard/device_sequence_guard.h"
#include "tuner/widgets/window_placement.h"
#include "ui/language/application_title.h"
#include "ui/language/widget_translation.h"
#include "ui/language/window_language.h"
#include "ui/frameless/title_bar_drag.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>

#include <algorithm>
#include <utility>

namespace px {

namespace {

// The tab titles, left to right. The tab bar is left to the window's own
// code by the language component, so ApplyLanguage sets them.
constexpr std::array<const char*, 3> kTabTitles = {"Sensitivity", "Advanced", "System Setting"};

ImageButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* button = new ImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setGeometry(geometry);
    return button;
}

}  // namespace

TPX740CfgMain::TPX740CfgMain(TDM& dm, TunerEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      dm_(dm),
      environment_(std::move(environment)),
      clock_(environment_.clock != nullptr ? *environment_.clock : clock::systemClock()),
      programFolder_(environment_.resolvedProgramFolder()),
      Timer2(clock_),
      monitorLatest_(clock_) {
    setObjectName(identity::kTunerWindowClass.toString());
    setAccessibleName(identity::kTunerCaption.toString());
    setWindowTitle(identity::kTunerTitle.toString());
    setFixedSize(kWidth, kHeight);
    setMainWindow(this);
    new TitleBarDrag(this, kTitleHeight);

    // The components, as the form creates them before its start-up.
    hid::HidBackend& backend = environment_.hidBackend != nullptr ? *environment_.hidBackend : hid::systemBackend();
    koHIDData1 = std::make_unique<TkoHIDData>(backend, TkoHIDData::readIncludeList(programFolder_ + QStringLiteral("/config.ini")));
    koHIDData1->FastOnData = false;
    auto notifier = environment_.makeNotifier ? environment_.makeNotifier() : devnotify::createSystemNotifier();
    // Before the event's own listener: an arrival finds the search renewed.
    koHIDData1->FollowInterfaceChanges(*notifier);
    koHIDEvent1 = new TkoHIDEvent(std::move(notifier), this, clock_);
    koHIDEvent1->OnDeviceArrival = [this](QObject*) { koHIDEvent1DeviceArrival(); };

    // The six commands of the page refresh, in the order they run. The pages
    // attach the handlers of "SetCPI", "SetMouseParam" and "SetReport" (in
    // buildForm), the button menus the one of "SetButton"; "SetLED" never
    // has one.
    for (const char* name : {"SetButton", "SetCPI", "SetMouseParam", "SetProfileBtn", "SetReport", "SetLED"})
        koCommandSetting1.Commands().Add(QString::fromLatin1(name));
    koCommandSetting1.Commands().Items(3).OnExecute = [this](TkoGetSet, void*, std::uint32_t) { RefreshProfileButtons(); };

    input::PointerSettings& pointer = environment_.pointerSettings != nullptr ? *environment_.pointerSettings : input::pointerSettings();
    mouseSettings_ = std::make_unique<TWindowsMouseSettings>(pointer);
    sequence_ = std::make_unique<TApplySequence>(*koHIDData1, dm_, state_, *mouseSettings_, environment_.data.registryBackend);
    TApplySequence::Hooks hooks = environment_.sequenceHooks;
    if (!hooks.refreshPages)
        hooks.refreshPages = [this](void* record, int size) { koCommandSetting1.SetData(record, size); };
    sequence_->setHooks(std::move(hooks));
    // Nothing the user does reaches the window while a sequence runs.
    sequenceGuard_ = new TDeviceSequenceGuard(*this, [this] { return sequence_->busy(); }, this);
    sequence_->setRunningObserver([this](bool running) {
        if (sequenceGuard_ == nullptr) return;
        running ? sequenceGuard_->sequenceStarted() : sequenceGuard_->sequenceEnded();
    });
    deferred_ = new TDeferredMouseSetting(dm_, state_.PointerSettingsBlock, *mouseSettings_, this, clock_);
    buttonAssignment_ = new TButtonAssignment(dm_, state_.SettingsChanged, this);
    buttonAssignment_->busy = [this] { return sequence_->busy(); };
    AttachMacroManager(*buttonAssignment_);
    koCommandSetting1.Commands().Items(0).OnExecute = [this](TkoGetSet, void*, std::uint32_t) {
        buttonAssignment_->RefreshButtonLabels();
    };

    Timer2.setInterval(kCloseAfterApply);
    connect(&Timer2, &clock::Timer::timeout, this, &TPX740CfgMain::Timer2Timer);
    monitorLatest_.setSingleShot(true);
    monitorLatest_.setInterval(kMonitorLatest);
    connect(&monitorLatest_, &clock::Timer::timeout, this, &TPX740CfgMain::bringMonitorUp);

    buildForm();
    new TPresetMenu(*this);
    // Registered for translation once every control exists.
    koLanguage1 = new WindowLanguage(this, programFolder_);

    endpoint_ = new ipc::Endpoint(identity::kTunerWindowClass.toString(), this);
    endpoint_->setHandler([this](const ipc::Message& message) { onMessage(message); });
    endpoint_->setActivateHandler([this] {
        if (!isVisible()) return;
        showNormal();
        raise();
        activateWindow();
    });
    endpoint_->listen();
}

TPX740CfgMain::~TPX740CfgMain() {
    // Before the sequence it asks goes.
    delete std::exchange(sequenceGuard_, nullptr);
    endpoint_->close();  // no message may reach a window that is going
    deferred_->flush();
    if (mainWindow() == this) setMainWindow(nullptr);
}

void TPX740CfgMain::buildForm() {
    LabelTitle = new QLabel(this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setProperty("skinRole", QStringLiteral("title"));
    LabelTitle->setGeometry(46, 10, 400, 26);
    LabelTitle->setText(identity::kTunerTitle.toString());

    BSBTNHELP = makeButton(this, "BSBTNHELP", QString(), QRect(746, 10, 26, 26));
    BSBTNMIN = makeButton(this, "BSBTNMIN", QString(), QRect(778, 10, 26, 26));
    BSBTNCLOSE = makeButton(this, "BSBTNCLOSE", QString(), QRect(810, 10, 26, 26));
    for (ImageButton* b : {BSBTNHELP, BSBTNMIN, BSBTNCLOSE}) b->setFocusPolicy(Qt::NoFocus);
    // Their marks, for a skin that lacks their pictures.
    BSBTNHELP->setSymbol(QStringLiteral("?"));
    BSBTNMIN->setSymbol(QStringLiteral("\u2013"));
    BSBTNCLOSE->setSymbol(QStringLiteral("\u00D7"));
    connect(BSBTNHELP, &QAbstractButton::clicked, this, &TPX740CfgMain::BSBTNHELPClick);
    connect(BSBTNMIN, &QAbstractButton::clicked, this, &TPX740CfgMain::BSBTNMINClick);
    connect(BSBTNCLOSE, &QAbstractButton::clicked, this, &TPX740CfgMain::BSBTNCLOSEClick);

    // Left panel (14, 60, 400 x 534): modes and PRESET, the profiles, then
    // the button boxes on both sides of the mouse drawn in the background.
    BSBTNMODE1 = makeButton(this, "BSBTNMODE1", QStringLiteral("Mode 1"), QRect(30, 74, 116, 32));
    BSBTNMODE2 = makeButton(this, "BSBTNMODE2", QStringLiteral("Mode 2"), QRect(152, 74, 116, 32));
    BtnLoadProfile = makeButton(this, "BtnLoadProfile", QStringLiteral("PRESET"), QRect(302, 75, 96, 30));
    const std::array<ImageButton*, 2> modes = {BSBTNMODE1, BSBTNMODE2};
    for (int g = 0; g < 2; ++g) {
        modes[static_cast<std::size_t>(g)]->setCheckable(true);
        modes[static_cast<std::size_t>(g)]->setProperty("Tag", g);
        connect(modes[static_cast<std::size_t>(g)], &QAbstractButton::clicked, this, [this, g] { BSBTNMODE1Click(g); });
    }
    for (int i = 0; i < 5; ++i) {
        ImageButton* b = makeButton(this, QStringLiteral("BtnProfile%1").arg(i + 1).toLatin1().constData(),
                                    QStringLiteral("PROFILE%1").arg(i + 1), QRect(29 + 74 * i, 118, 74, 32));
        b->setCheckable(true);
        b->setProperty("Tag", i);
        connect(b, &QAbstractButton::clicked, this, [this, i] { BtnProfile1Click(i); });
        BtnProfile[static_cast<std::size_t>(i)] = b;
    }
    // Boxes 1 to 7 are the buttons, 8 and 9 the two turning directions of
    // the wheel: 1, 4, 5, 6, 7 on the left of the mouse, 2, 3, 8, 9 on its right.
    const std::array<QPoint, 9> boxAt = {QPoint(24, 196), QPoint(290, 196), QPoint(290, 246), QPoint(24, 246), QPoint(24, 296),
                                         QPoint(24, 346), QPoint(24, 396), QPoint(290, 296), QPoint(290, 346)};
    for (int n = 0; n < 9; ++n) {
        const char* name = n == 8 ? "Btnset9" : nullptr;
        const QString objectName = name != nullptr ? QString::fromLatin1(name) : QStringLiteral("BtnSet%1").arg(n + 1);
        ImageButton* b = makeButton(this, objectName.toLatin1().constData(), QStringLiteral("%1.Default").arg(n + 1),
                                    QRect(boxAt[static_cast<std::size_t>(n)], QSize(112, 30)));
        BtnSet[static_cast<std::size_t>(n)] = b;
        // Boxes 1 and 2 offer the primary-button menu, 3 to 7 the full one,
        // 8 and 9 the wheel menu.
        connect(b, &QAbstractButton::clicked, this, [this, b, n] {
            if (n < 2)
                buttonAssignment_->BtnSet1Click(b);
            else if (n < 7)
                buttonAssignment_->BtnSet3Click(b);
            else
                buttonAssignment_->BtnSet8Click(b);
        });
    }

    // Right panel (428, 60, 408 x 534): the three setting pages.
    TabControlMain = new QTabWidget(this);
    TabControlMain->setObjectName(QStringLiteral("TabControlMain"));
    TabControlMain->setGeometry(438, 70, 388, 514);
    pages_ = new TSettingsPages(TPageContext{dm_, state_, [this] { return FInitlizing; },
                                             [this](const QString& keyword) { ScheduleAction(keyword); },
                                             [this] { PreviewLedOnDevice(); }},
                                *TabControlMain);
    pages_->registerCommands(koCommandSetting1);
    pages_->setOnPageBuilt([this](QWidget& page) { pageBuilt(page); });
    setTabTitles();

    // Bottom row, left to right.
    BSBTNOK = makeButton(this, "BSBTNOK", QStringLiteral("OK"), QRect(436, 614, 92, 30));
    BSBTNAPPLY = makeButton(this, "BSBTNAPPLY", QStringLiteral("Apply"), QRect(536, 614, 92, 30));
    BSBTNCANCEL = makeButton(this, "BSBTNCANCEL", QStringLiteral("Cancel"), QRect(636, 614, 92, 30));
    BSBTNRESTOREDEFAULTS = makeButton(this, "BSBTNRESTOREDEFAULTS", QStringLiteral("Reset All"), QRect(736, 614, 100, 30));
    connect(BSBTNOK, &QAbstractButton::clicked, this, &TPX740CfgMain::BSBTNOKClick);
    connect(BSBTNAPPLY, &QAbstractButton::clicked, this, &TPX740CfgMain::BSBTNAPPLYClick);
    connect(BSBTNCANCEL, &QAbstractButton::clicked, this, &TPX740CfgMain::BSBTNCANCELClick);
    connect(BSBTNRESTOREDEFAULTS, &QAbstractButton::clicked, this, &TPX740CfgMain::BSBTNRESTOREDEFAULTSClick);
}

void TPX740CfgMain::pageBuilt(QWidget& page) {
    if (&page == TabControlMain->widget(1)) {
        BSBTNLIGHTPREVIEW = makeButton(&page, "BSBTNLIGHTPREVIEW", QStringLiteral("Preview"), QRect(24, 430, 150, 30));
        BSBTNRESTORELIGHT = makeButton(&page, "BSBTNRESTORELIGHT", QStringLiteral("Restore light"), QRect(210, 430, 150, 30));
        // A toggle that starts pressed: it only changes its own look, the
        // live preview stays on.
        BSBTNLIGHTPREVIEW->setCheckable(true);
        BSBTNLIGHTPREVIEW->setChecked(true);
        connect(BSBTNRESTORELIGHT, &QAbstractButton::clicked, this, &TPX740CfgMain::BSBTNRESTORELIGHTClick);
        if (skinLoaded_) assignLightButtonImages();
    }
    // Built after the language was applied to the window.
    if (koLanguage1 != nullptr) translateWidgetTree(&page);
}

void TPX740CfgMain::assignLightButtonImages() {
    TImageDataBase& cache = ImageDataBase();
    for (ImageButton* b : {BSBTNLIGHTPREVIEW, BSBTNRESTORELIGHT})
        b->assignImages(cache, QStringLiteral("buttons"), QStringLiteral("ButtonAssign-1.png"), QStringLiteral("ButtonAssign-2.png"),
                        QStringLiteral("ButtonAssign-3.png"));
}

void TPX740CfgMain::setTabTitles() {
    for (int i = 0; i < TabControlMain->count(); ++i)
        TabControlMain->setTabText(i, TranslateText(QString::fromLatin1(kTabTitles[static_cast<std::size_t>(i)])));
}

void TPX740CfgMain::InitControlTables() {
    // Box n edits button record n - 1; the wheel boxes the two wheel records.
    FConfigButtonSet.fill(nullptr);
    for (std::size_t n = 0; n < 7; ++n) {
        FConfigButtonSet[n] = BtnSet[n];
        BtnSet[n]->setProperty("Tag", static_cast<int>(n));
    }
    for (std::size_t w = 0; w < 2; ++w) {
        FWheelConfigButtonSet[w] = BtnSet[7 + w];
        BtnSet[7 + w]->setProperty("Tag", static_cast<int>(w));
    }
    TButtonAssignment::ConfigButtonSet buttons{};
    TButtonAssignment::WheelConfigButtonSet wheel{};
    std::copy(FConfigButtonSet.begin(), FConfigButtonSet.end(), buttons.begin());
    std::copy(FWheelConfigButtonSet.begin(), FWheelConfigButtonSet.end(), wheel.begin());
    buttonAssignment_->InitControlTables(buttons, wheel);
}

bool TPX740CfgMain::FormCreate() {
    bool mousePresent = false;
    InitMainWindow(mousePresent);
    return mousePresent;
}

void TPX740CfgMain::InitMainWindow(bool& mousePresent) {
    FInitlizing = true;
    pages_->sensitivity().InitCpiRowControls();
    InitControlTables();
    ApplyLanguage();

    const TkoHIDData::TDeviceAccess access = sequence_->MouseAccess();
    mousePresent = access == TkoHIDData::TDeviceAccess::Found;
    if (!mousePresent) {
        // A mouse that is there but whose nodes this user may not open needs
        // a rule, not a cable: it is told so, and the program ends all the same.
        if (access == TkoHIDData::TDeviceAccess::Denied)
            ShowMessageDialog(TranslateText(QStringLiteral("Mouse Access Denied!")),
                              TranslateText(QStringLiteral("The mouse is connected, but this system does not let you open it.")),
                              TranslateText(QStringLiteral("See step 3 of \"A real mouse\" in the README.")));
        else
            ShowMessageDialog(TranslateText(QStringLiteral("No Device Found!")),
                              TranslateText(QStringLiteral("Please connect your mouse device!")), QString());
        FInitlizing = false;
        terminate();
        return;
    }

    LoadSkinImages();
    FCurrentMacro = 0;
    pages_->sensitivity().InitCpiRowControls();
    TabControlMain->setCurrentIndex(0);
    FillPointerSettingsBlock(state_.PointerSettingsBlock, dm_.currentProfileInfo());
    const auto entry = dm_.profileSettingGroup().view().profileSettingList(static_cast<std::size_t>(dm_.profileIndex()));
    FProfilePath = entry.filePath();
    FMacroPath = entry.macroPath();
    koCommandSetting1.SetData(dm_.allProfileSettingInfo().bytes().data(), static_cast<int>(TALLGAMESINFO::kSize));
    state_.SettingsChanged = false;
    state_.FPreSavedLedConfig.view().assign(dm_.currentProfileInfo().view().configInfo().ledConfig().bytes());
    // The selected row stays where the refresh left it (the second), the
    // row the page highlights and the track bars show.
    FInitlizing = false;
    // Sentry answers from its own event loop: the window does not wait for
    // it before it is on the screen. Shown, it asks once it has painted;
    // not shown, as soon as the event loop runs.
    monitorPending_ = true;
    QMetaObject::invokeMethod(this, [this] {
        if (!isVisible()) bringMonitorUp();
    }, Qt::QueuedConnection);
    monitorLatest_.start();
}

void TPX740CfgMain::bringMonitorUp() {
    if (!monitorPending_) return;
    monitorPending_ = false;
    monitorLatest_.stop();
    ShowOrStartMonitor(programFolder_);
}

void TPX740CfgMain::LoadSkinImages() {
    setStyleSheet(loadSkinStyleSheet(programFolder_));

    TImageDataBase& cache = ImageDataBase();
    const QString skin = skinFolder(programFolder_) + QLatin1Char('/');
    if (cache.basePath() != skin) cache.SetImageBasePath(skin);
    const QString buttons = QStringLiteral("buttons");
    const auto assign = [&](ImageButton* b, const QString& folder, const char* normal, const char* hot, const char* down) {
        b->assignImages(cache, folder, QString::fromLatin1(normal), QString::fromLatin1(hot), QString::fromLatin1(down));
    };
    assign(BtnLoadProfile, buttons, "preset-1.png", "preset-2.png", "preset-3.png");
    for (std::size_t i = 0; i < 4; ++i) assign(BtnProfile[i], buttons, "profile1-1.png", "profile1-2.png", "profile1-3.png");
    assign(BtnProfile[4], buttons, "Profile5-1.png", "Profile5-2.png", "Profile5-3.png");
    for (ImageButton* box : BtnSet) assign(box, buttons, "ButtonAssign-1.png", "ButtonAssign-2.png", "ButtonAssign-3.png");
    assign(BSBTNHELP, buttons, "help-1.png", "help-2.png", "help-3.png");
    assign(BSBTNMIN, buttons, "min-1.png", "min-2.png", "min-3.png");
    assign(BSBTNCLOSE, buttons, "close-1.png", "close-2.png", "close-3.png");
    assign(BSBTNMODE1, buttons, "mode-1.png", "mode-2.png", "mode-2.png");
    assign(BSBTNMODE2, buttons, "mode-1.png", "mode-2.png", "mode-2.png");
    cache.AssignIMAGE(Root1Fill, QStringLiteral("mainback.png"), QStringLiteral("dialog"));
    skinLoaded_ = true;
    pages_->LoadSkinImages(cache);
    if (BSBTNLIGHTPREVIEW != nullptr) assignLightButtonImages();
    const QString dialog = QStringLiteral("dialog");
    for (ImageButton* b : {BSBTNOK, BSBTNCANCEL, BSBTNAPPLY, BSBTNRESTOREDEFAULTS})
        assign(b, dialog, "DLG-OK-1.png", "DLG-OK-2.png", "DLG-OK-3.png");
    update();
}

void TPX740CfgMain::ApplyLanguage() {
    koLanguage1->applyStoredLanguage(dm_.allProfileSettingInfo().view().currentLanguage());
    if (!qtTranslation_) qtTranslation_ = std::make_unique<TQtTranslation>();
    qtTranslation_->select(koLanguage1->lang());
    const int size = koLanguage1->lang() == QLatin1String("0409") ? 10 : 11;
    for (ImageButton* b : BtnProfile) b->setStyleSheet(QStringLiteral("font-size: %1pt;").arg(size));
    // The title the desktop shows for this window and for every dialog.
    const QString title = TranslateText(identity::kTunerTitle.toString());
    setWindowTitle(title);
    setApplicationTitle(title);
    LabelTitle->setText(title);
    setTabTitles();
    // The captions are built in code from the menus' translated texts.
    if (!FInitlizing) buttonAssignment_->RefreshButtonLabels();
}

// --- the bottom row and the title row ------------------------------------------------

void TPX740CfgMain::BSBTNOKClick() {
    // Pressed while a device sequence lets the window handle its events:
    // Apply would be refused, and closing at once would drop, unasked, what
    // was edited since that sequence saved. Ignored, like Apply's button.
    if (sequence_->busy()) return;
    BSBTNOK->setEnabled(false);
    if (state_.SettingsChanged && ApplyToDevice()) {
        Timer2.start();
    } else {
        close();
    }
    BSBTNOK->setEnabled(true);
}

void TPX740CfgMain::Timer2Timer() {
    close();
    Timer2.stop();
}

void TPX740CfgMain::BSBTNAPPLYClick() {
    if (sequence_->busy()) return;
    BSBTNAPPLY->setEnabled(false);
    ApplyToDevice();
    BSBTNAPPLY->setEnabled(true);
}

bool TPX740CfgMain::ApplyToDevice() { return sequence_->ApplyToDevice(); }

void TPX740CfgMain::BSBTNCANCELClick() {
    AskSaveChanges();
    close();
}

bool TPX740CfgMain::AskSaveChanges() {
    if (!state_.SettingsChanged) return false;
    if (ShowMessageDialog(QStringLiteral("Warning"), QStringLiteral("The settings was changed, save the current setting anyway?"),
                          QString()) != TFrmMessageDialog::kResultOK)
        return false;
    bool saved = dm_.SaveBackAllProfileSettingInfo();
    saved &= dm_.SaveCurrentProfileInfoToRegistry();
    saved &= dm_.SaveBackAllProfileInfo();
    saved &= dm_.SaveBackAllProfileInfoToFile();
    if (!saved) TellSettingsNotSaved(dm_);
    return saved;
}

void TPX740CfgMain::BSBTNCLOSEClick() { close(); }

void TPX740CfgMain::BSBTNHELPClick() {
    ShowHelpForm(*koLanguage1, dm_, programFolder_);
    ApplyLanguage();
}

void TPX740CfgMain::BSBTNMINClick() {
    // Asked of the window from its own event loop, as a system command.
    QMetaObject::invokeMethod(this, &QWidget::showMinimized, Qt::QueuedConnection);
}

void TPX740CfgMain::BSBTNRESTOREDEFAULTSClick() {
    if (ShowMessageDialog(QStringLiteral("Reset This Profile"), QStringLiteral("Are you sure you want to reset this profile ?"),
                          QStringLiteral("Reset the current profile back to factory setting.")) != TFrmMessageDialog::kResultOK)
        return;
    dm_.RestoreCurrentProfileInfoToDefault();
    state_.FPreSavedLedConfig.view().assign(dm_.currentProfileInfo().view().configInfo().ledConfig().bytes());
    koCommandSetting1.SetData(dm_.allProfileSettingInfo().bytes().data(), static_cast<int>(TALLGAMESINFO::kSize));
    state_.SettingsChanged = true;
}

void TPX740CfgMain::koHIDEvent1DeviceArrival() { BSBTNAPPLY->setEnabled(true); }

// --- modes, profiles, light ---------------------------------------------------------------

void TPX740CfgMain::RefreshProfileButtons() {
    const int mode = dm_.profileGroupIndex();
    if (mode == 0 || mode == 1) {
        BSBTNMODE1->setChecked(mode == 0);
        BSBTNMODE2->setChecked(mode == 1);
    }
    for (std::size_t i = 0; i < BtnProfile.size(); ++i) BtnProfile[i]->setChecked(static_cast<int>(i) == dm_.profileIndex());
}

void TPX740CfgMain::BSBTNMODE1Click(int AModeTag) {
    ImageButton* clicked = AModeTag == 0 ? BSBTNMODE1 : BSBTNMODE2;
    if (sequence_->busy() || (AModeTag != 0 && AModeTag != 1)) {
        // Another device sequence runs: the buttons keep showing the mode
        // the mouse is in.
        RefreshProfileButtons();
        return;
    }
    clicked->setEnabled(false);
    BSBTNMODE1->setChecked(AModeTag == 0);
    BSBTNMODE2->setChecked(AModeTag == 1);
    sequence_->SwitchMode(AModeTag);
    clicked->setEnabled(true);
}

void TPX740CfgMain::BtnProfile1Click(int AProfileTag) {
    if (sequence_->busy() || !TDM::IsValidProfileIndex(AProfileTag)) {
        RefreshProfileButtons();
        return;
    }
    ImageButton* clicked = BtnProfile[static_cast<std::size_t>(AProfileTag)];
    clicked->setEnabled(false);
    sequence_->SwitchProfile(AProfileTag);
    RefreshProfileButtons();
    clicked->setEnabled(true);
}

void TPX740CfgMain::BSBTNRESTORELIGHTClick() { sequence_->RestoreLight(); }

void TPX740CfgMain::PreviewLedOnDevice() { sequence_->PreviewLedOnDevice(); }

void TPX740CfgMain::ScheduleAction(const QString& AKeyword) { deferred_->ScheduleAction(AKeyword); }

int TPX740CfgMain::selectedCpiRow() const { return pages_->sensitivity().SelectedCpiRow(); }

void TPX740CfgMain::setSelectedCpiRow(int row) { pages_->sensitivity().selectRow(row); }

// --- messages and the end --------------------------------------------------------------

void TPX740CfgMain::onMessage(const ipc::Message& message) {
    switch (message.message) {
        case ipc::WM_MONITOR_EXIT:
            WMMonitorExit();
            break;
        case ipc::WM_LANGUAGE_CHANGED:
            ApplyLanguage();
            break;
        case ipc::WM_RELOAD_CURRENT_PROFILE:
            dm_.LoadCurrentProfileInfoFromRegistry();
            break;
        default:
            break;
    }
}

void TPX740CfgMain::WMMonitorExit() {
    // Ends without a question and without saving; only a desktop setting the
    // user already chose and that waits for its timer is still applied.
    deferred_->flush();
    terminate();
}

void TPX740CfgMain::terminate() {
    if (environment_.terminate) {
        environment_.terminate();
        return;
    }
    // From the event loop: at start-up the loop does not run yet, and a
    // modal dialog's loop then ends too (its answer counts as CANCEL).
    if (QCoreApplication::instance() == nullptr) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TPX740CfgMain::closeEvent(QCloseEvent* event) {
    deferred_->flush();
    QWidget::closeEvent(event);
    emit closed();
    // Closing the main window ends the program.
    terminate();
}

void TPX740CfgMain::paintEvent(QPaintEvent*) {
    if (monitorPending_) QMetaObject::invokeMethod(this, &TPX740CfgMain::bringMonitorUp, Qt::QueuedConnection);
    QPainter p(this);
    if (Root1Fill.isNull()) {
        p.fillRect(rect(), skin::palette().deep);
        return;
    }
    p.drawPixmap(rect(), Root1Fill);
}

}  // namespace px
