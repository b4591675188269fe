/*
 * Runs Refit's main window: a frameless, fixed-size form that reads the listed hardware ids from
 * config.ini and the driver version from the package INF, then shows whether the mouse's command
 * interface is present. Each device arrival restarts a debounce timer; when it fires, the driver
 * details and readiness are refreshed, and NEXT is enabled only if the machine takes driver
 * packages and the device is ready. NEXT runs DoUpdate, which drives a TDriverInstaller through
 * hooks back into this window and then shows the outcome with a countdown to close. installing_,
 * closing_ and toolRun_ tie DISCARD and window closing to a running install, so a close is put off
 * until the install road returns.
 */
#include "refit/main_window/refit_main.h"

#include "core/services/ini_file.h"
#include "core/device/ko_hid_data.h"
#include "core/device/ko_hid_event.h"
#include "core/services/ko_language.h"
#include "core/services/start_notices.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/hid.h"
#include "platform/setup/package_tool.h"
#include "platform/setup/setup.h"
#include "refit/busy_indicator/busy_indicator.h"
#include "refit/installer/driver_installer.h"
#include "refit/main_window/refit_styles.h"
#include "refit/syscheck/system_checks.h"
#include "ui/language/window_language.h"
#include "ui/frameless/title_bar_drag.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

namespace px {

namespace {

const QString kUsbDeviceListSection = QStringLiteral("usbdevicelist");
// Keys id1 up to id101 are read; reading stops earlier at the first missing or empty key, so a gap
// hides every later id.
constexpr int kMaxUsbDeviceIds = 101;
// The usage page and usage IsDeviceReady asks the HID data for, to find the mouse's command
// interface.
constexpr std::uint16_t kCommandUsagePage = 0xFFA0;
constexpr std::uint16_t kCommandUsage = 1;

// A null style leaves the label without a style lookup; only the product name label is made that
// way.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const char* style, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    if (style) refit_style::setStyleLookup(label, style);
    return label;
}

// Every button gets the same green style and the pointing-hand cursor.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    refit_style::setStyleLookup(button, refit_style::kGreenButton);
    return button;
}

// The debug log: what the progress line and the countdown say, in English.
void logShown(const QString& text) { qInfo().noquote() << "Refit:" << text; }

void setBold(QLabel* label) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
}

// A message box centred on its screen once it has its size. Qt places a box
// without an owner window by a guess of the window frame's size, and where
// it finds no frame to go by (a frameless window, no window manager) it
// guesses a title bar of 40 px and sets the box that much above the centre.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // Runs after the base show, when the box has its final size. With no screen, Qt's own
    // placement stays. Example: an available area of 1920x1040 at the origin and a 400x150 box
    // give a top-left of (760, 445).
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QScreen* shownOn = screen();
        if (!shownOn) return;
        const QRect area = shownOn->availableGeometry();
        move(area.topLeft() + QPoint((area.width() - width()) / 2, (area.height() - height()) / 2));
    }
};

}  // namespace

// programFolder_ is read from environment_ after the move, not from the moved-from argument. A
// null machine or clock in the environment falls back to the process's own.
TRefitMain::TRefitMain(RefitEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      environment_(std::move(environment)),
      programFolder_(environment_.resolvedProgramFolder()),
      machine_(environment_.machine != nullptr ? *environment_.machine : setup::systemMachine()),
      clock_(environment_.clock != nullptr ? *environment_.clock : clock::systemClock()),
      TimerDeviceArrival(clock_),
      TimertoClose(clock_) {
    setObjectName(QStringLiteral("RefitMain"));
    setWindowTitle(QStringLiteral("Refit - Windows driver update"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(refit_style::styleSheet());
    // The widgets must exist before InitUpdater, which writes to the labels and the indicator.
    buildForm();
    new TitleBarDrag(this, kTitleHeight);

    // The components, in form order.
    koLanguage1 = new WindowLanguage(this, programFolder_);
    hid::HidBackend& backend = environment_.hidBackend != nullptr ? *environment_.hidBackend : hid::systemBackend();
    // The HID data only considers devices on the include list read from config.ini in the program
    // folder.
    koHIDData1 = std::make_unique<TkoHIDData>(backend, TkoHIDData::readIncludeList(QDir(programFolder_).filePath(QStringLiteral("config.ini"))));
    koHIDData1->FastOnData = false;
    auto notifier = environment_.makeNotifier ? environment_.makeNotifier() : devnotify::createSystemNotifier();
    koHIDEvent1 = new TkoHIDEvent(std::move(notifier), this, clock_);
    // An arrival only restarts the debounce timer; the real check runs in TimerDeviceArrivalTimer.
    koHIDEvent1->OnDeviceArrival = [this](QObject*) { koHIDEvent1DeviceArrival(); };
    TimerDeviceArrival.setInterval(kArrivalDebounce);
    connect(&TimerDeviceArrival, &clock::Timer::timeout, this, &TRefitMain::TimerDeviceArrivalTimer);
    TimertoClose.setInterval(kCountdownStep);
    connect(&TimertoClose, &clock::Timer::timeout, this, &TRefitMain::TimertoCloseTimer);

    // Runs after koHIDData1 exists, because showReadiness calls IsDeviceReady.
    InitUpdater();
    centreOnDesktop();
}

TRefitMain::~TRefitMain() {
    // toolRun_ is only set while runPackageTool is running the tool, so this gives up a tool still
    // running when the window is destroyed.
    if (toolRun_) toolRun_->abandon();
}

void TRefitMain::buildForm() {
    // A missing icon file leaves a null pixmap, and paintEvent then draws only the white disc.
    titleIcon_ = QPixmap(QDir(programFolder_).filePath(QStringLiteral("Images/0409/icons/mainicon.ico")));

    // Title band.
    Label1 = makeLabel(this, "Label1", QStringLiteral("New device driver files detected!"), refit_style::kWhiteLabel,
                       QRect(72, 0, kWidth - 144, kTitleHeight));
    Label1->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

    // Body.
    Label2 = makeLabel(this, "Label2", QStringLiteral("Note:"), refit_style::kBlackLabel, QRect(32, 80, 593, 20));
    setBold(Label2);
    Label3 = makeLabel(this, "Label3",
                       QStringLiteral("It will take a few minute to upgrade the device driver,the device may restart after update."),
                       refit_style::kBlackLabel, QRect(32, 102, 593, 40));
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    LabelDriverVersion = makeLabel(this, "LabelDriverVersion", QStringLiteral("Driver version:1.0"), refit_style::kBlackLabel,
                                   QRect(32, 150, 593, 20));
    // Hidden until ShowDriverInfo fills it in after a debounced arrival.
    LabelDriverVersion->hide();
    LabelWHQL = makeLabel(this, "LabelWHQL", QString(), refit_style::kGreenLabel, QRect(32, 174, 593, 20));
    setBold(LabelWHQL);
    LabelWHQL->hide();
    LabelProgress = makeLabel(this, "LabelProgress", QString(), refit_style::kGreenLabel, QRect(32, 204, 593, 44));
    setBold(LabelProgress);
    LabelProgress->setWordWrap(true);
    LabelProgress->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    AniIndicator1 = new TAniIndicator(this);
    AniIndicator1->setObjectName(QStringLiteral("AniIndicator1"));
    AniIndicator1->setGeometry(32, 258, 593, 5);
    AniIndicator1->setColors(QColor(0xe4, 0xe6, 0xe8), refit_style::kTitleGreen);
    AniIndicator1->hide();

    // Bottom band.
    LabelProductname = makeLabel(this, "LabelProductname", QString(), nullptr, QRect(24, kBottomTop + 16, 200, 30));
    LabelProductname->hide();
    Labeltimertoclose = makeLabel(this, "Labeltimertoclose", QStringLiteral("second(s) to close"), refit_style::kBlackLabel,
                                  QRect(224, kBottomTop + 16, 180, 30));
    Labeltimertoclose->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    Labeltimertoclose->hide();
    BTNNEXT = makeButton(this, "BTNNEXT", QStringLiteral("NEXT"), QRect(418, kBottomTop + 15, 104, 32));
    // Stays disabled until a debounced arrival finds the machine takes packages and the device is
    // ready.
    BTNNEXT->setEnabled(false);
    BTNNEXT->setDefault(true);
    BTNDISCARD = makeButton(this, "BTNDISCARD", QStringLiteral("DISCARD"), QRect(532, kBottomTop + 15, 104, 32));
    // OK takes DISCARD's place; it is shown only once DoUpdate has a result.
    BTNOK = makeButton(this, "BTNOK", QStringLiteral("OK"), BTNDISCARD->geometry());
    BTNOK->hide();
    connect(BTNNEXT, &QPushButton::clicked, this, &TRefitMain::doNextAction);
    connect(BTNDISCARD, &QPushButton::clicked, this, &TRefitMain::doDiscardAction);
    connect(BTNOK, &QPushButton::clicked, this, &TRefitMain::BTNOKClick);
}

void TRefitMain::centreOnDesktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect desktop = screen->availableGeometry();
    // The window is placed so that its centre falls on the centre of the primary screen's
    // available area. With no primary screen it keeps its position.
    move(desktop.center() - QPoint(kWidth / 2, kHeight / 2));
}

void TRefitMain::InitUpdater() {
    HidClassGuid = QString::fromLatin1(setup::kHidClassGuid);

    const IniFile config(QDir(programFolder_).filePath(QStringLiteral("config.ini")));
    UsbDeviceList.clear();
    // A list with id1 and id2 set and id3 empty yields two entries, even when id4 is set.
    for (int n = 1; n <= kMaxUsbDeviceIds; ++n) {
        const QString id = config.ReadString(kUsbDeviceListSection, QStringLiteral("id%1").arg(n), QString());
        if (id.isEmpty()) break;
        UsbDeviceList << id;
    }

    // The language is set before any TranslateText call below, so the title and product name come
    // out translated.
    koLanguage1->SetLang(TkoLanguage::GetOSDefaultLang());
    setWindowTitle(TranslateText(QStringLiteral("Refit - Windows driver update")));
    LoadDriverInfo();

    LabelProductname->setText(TranslateText(QStringLiteral("GAMING MOUSE DRIVER")));
    LabelProductname->show();
    // The indicator runs only for the synchronous checks below, and is stopped and hidden before
    // the constructor returns.
    AniIndicator1->show();
    AniIndicator1->start();
    LabelProgress->setText(QString());
    LabelProgress->show();
    // A missing program file takes precedence over the emulation notice. Its text replaces the
    // readiness line, while its detail goes only to the debug log.
    auto notice = missingProgramFile(programFolder_, false, true);
    if (!notice) notice = emulationNotice();
    if (notice) {
        startProblem_ = notice->text;
        logShown(notice->detail);
    }
    // No restyle here: without a start problem the progress line keeps the style it already has.
    showReadiness(false);
    AniIndicator1->stop();
    AniIndicator1->hide();
}

void TRefitMain::LoadDriverInfo() {
    DriverInfo = ReadDriverInfoFromFolder(programFolder_);
    // Stays "1.0" when the INF file name is not a plain name, or when the INF has no DriverVer
    // under [Version].
    FDriverVersion = QStringLiteral("1.0");
    // A file name from config.ini never leads out of its package folder.
    if (!IsPlainFileName(DriverInfo.InfFileName)) return;
    // For example, on 64-bit Windows with InfFileName "x.inf" this reads
    // <programFolder>/DRIVERX64/x.inf.
    const QString inf = QDir(programFolder_).filePath(TDriverInstaller::packageFolderName(IsWin64Of(machine_.facts())) +
                                                      QLatin1Char('/') + DriverInfo.InfFileName);
    FDriverVersion = IniFile(inf).ReadString(QStringLiteral("Version"), QStringLiteral("DriverVer"), QStringLiteral("1.0"));
}

QString TRefitMain::readinessText(bool ready) const {
    // A start problem always wins over the device state, whichever value is passed in.
    if (!startProblem_.isEmpty()) return startProblem_;
    return ready ? QStringLiteral("Ready to update device driver!") : QStringLiteral("Device not ready!");
}

bool TRefitMain::IsDeviceReady() {
    // With a start problem the device is never reported ready, so NEXT stays disabled and the
    // mouseConnected hook says false.
    if (!startProblem_.isEmpty()) return false;
    auto request = std::make_unique<THIDDataParam>();
    request->UsageAndPage.UsagePage = kCommandUsagePage;
    request->UsageAndPage.Usage = kCommandUsage;
    return koHIDData1->IsDeviceExist(*request);
}

void TRefitMain::koHIDEvent1DeviceArrival() {
    // Restarting on each arrival means a burst of arrivals gives one check, kArrivalDebounce after
    // the last of them.
    TimerDeviceArrival.stop();
    TimerDeviceArrival.start();
}

void TRefitMain::TimerDeviceArrivalTimer() {
    // Stopped first, so the timer acts as a one-shot until the next arrival.
    TimerDeviceArrival.stop();
    // The device restarts during and after the install: its arrival must
    // not take the result off the progress line.
    if (installing_ || BTNOK->isVisible()) return;
    ShowDriverInfo();
    // Both conditions are needed: a ready device on a machine that takes no packages still leaves
    // NEXT disabled.
    BTNNEXT->setEnabled(machine_.takesDriverPackages() && IsDeviceReady());
}

void TRefitMain::ShowDriverInfo() {
    LabelDriverVersion->setText(TranslateText(QStringLiteral("Driver Version:")) + FDriverVersion);
    LabelDriverVersion->show();
    // Only a WHQL value of exactly 1 counts as certified; any other value shows the red "Not
    // Passed" text.
    if (DriverInfo.WHQL == 1) {
        LabelWHQL->setText(TranslateText(QStringLiteral("Passed Windows Hardware Certification(WHQL)")));
        refit_style::setStyleLookup(LabelWHQL, refit_style::kGreenLabel);
    } else {
        LabelWHQL->setText(TranslateText(QStringLiteral("Not Passed Windows Hardware Certification(WHQL)")));
        refit_style::setStyleLookup(LabelWHQL, refit_style::kRedLabel);
    }
    LabelWHQL->show();
    showReadiness(true);
}

// restyle true colours the line green when ready and red when not. Without it the style is changed
// only when a start problem is set, and then the line is always red because IsDeviceReady returns
// false.
void TRefitMain::showReadiness(bool restyle) {
    // A system the package is not for has nothing to wait for: it says so
    // from the start, as a failure. A broken install (no config.ini, an
    // emulation folder not to be trusted) is the nearer cause and is said
    // instead.
    if (startProblem_.isEmpty() && !machine_.takesDriverPackages()) {
        // The English source goes through TranslateText for the label and is logged untranslated.
        const QString none = QString::fromLatin1(TDriverInstaller::kStepNoDriverHere);
        LabelProgress->setText(TranslateText(none));
        refit_style::setStyleLookup(LabelProgress, refit_style::kRedLabel);
        logShown(none);
        return;
    }
    const bool ready = IsDeviceReady();
    const QString readiness = readinessText(ready);
    LabelProgress->setText(TranslateText(readiness));
    if (restyle || !startProblem_.isEmpty())
        refit_style::setStyleLookup(LabelProgress, ready ? refit_style::kGreenLabel : refit_style::kRedLabel);
    logShown(readiness);
}

void TRefitMain::doNextAction() {
    // Guards both the click and the Enter key. The processEvents calls during an install can
    // deliver a second press, and installing_ rejects it.
    if (installing_ || !BTNNEXT->isEnabled() || !BTNNEXT->isVisible() || !machine_.takesDriverPackages()) return;
    BTNNEXT->hide();
    // DISCARD stays disabled until the package tool has started; runPackageTool enables it then.
    BTNDISCARD->setEnabled(false);
    AniIndicator1->show();
    AniIndicator1->start();
    // Lets the hidden button and the started indicator paint before DoUpdate blocks the window.
    QCoreApplication::processEvents();
    DoUpdate();
}

void TRefitMain::ShowUpdateProgress(const QString& text) {
    LabelProgress->setText(text);
    // Every progress step is shown green. processEvents repaints the label while the install is
    // still running.
    refit_style::setStyleLookup(LabelProgress, refit_style::kGreenLabel);
    QCoreApplication::processEvents();
}

TDriverInstaller::ToolEnd TRefitMain::runPackageTool(const QString& program, const QString& parameters, const QString& folder) {
    // An injected tool runner leaves toolRun_ null, so DISCARD and closeEvent have no tool run to
    // abandon.
    if (environment_.runTool) return environment_.runTool(program, parameters, folder);
    setup::PackageToolRun run;
    // toolRun_ points at this local only while run.run is under way. It is cleared before the
    // function returns, so the destructor, DISCARD and closeEvent never reach a destroyed run.
    toolRun_ = &run;
    // While the tool runs, DISCARD is the way to give it up.
    connect(&run, &setup::PackageToolRun::started, this, [this] { BTNDISCARD->setEnabled(true); });
    const setup::PackageToolRun::End end = run.run(program, parameters, folder);
    toolRun_ = nullptr;
    // DISCARD is disabled again once the tool has ended, for the rest of the install.
    BTNDISCARD->setEnabled(false);
    switch (end) {
    case setup::PackageToolRun::End::Finished: return TDriverInstaller::ToolEnd::Finished;
    case setup::PackageToolRun::End::Abandoned: return TDriverInstaller::ToolEnd::Abandoned;
    // NotStarted, and any other value, falls through to the NotStarted return below.
    case setup::PackageToolRun::End::NotStarted: break;
    }
    return TDriverInstaller::ToolEnd::NotStarted;
}

void TRefitMain::DoUpdate() {
    // While set, arrivals leave the result alone, NEXT is refused, and a window close is postponed
    // until this install returns.
    installing_ = true;
    TDriverInstaller::Hooks hooks;
    // The English source goes to the log, and the translated text goes to the progress line.
    hooks.showProgress = [this](const QString& source) {
        logShown(source);
        ShowUpdateProgress(TranslateText(source));
    };
    hooks.runTool = [this](const QString& program, const QString& parameters, const QString& folder) {
        return runPackageTool(program, parameters, folder);
    };
    hooks.sleep = environment_.sleep;
    // The installer's connection check is the same HID query as the readiness check, so it is also
    // false when a start problem is set.
    hooks.mouseConnected = [this] { return IsDeviceReady(); };
    TDriverInstaller installer(machine_, programFolder_, DriverInfo, UsbDeviceList, std::move(hooks));
    // Runs the whole install synchronously; the hooks keep the window painting and the tool
    // abandonable meanwhile.
    const bool ok = installer.HidInstallDriver();
    installing_ = false;
    // The install was given up, or a close came in during it. installing_ is already false, so the
    // close goes through closeEvent's accept branch and no result is shown.
    if (installer.abandoned() || closing_) {
        close();
        return;
    }
    const QString outcome = ok ? QStringLiteral("Update succeed!") : QStringLiteral("Update failed!");
    QString result = TranslateText(outcome);
    // A failure with an empty failedStep shows only "Update failed!".
    if (!ok && !installer.failedStep().isEmpty()) result += QLatin1Char(' ') + TranslateText(installer.failedStep());
    LabelProgress->setText(result);
    // A failure reads as one, as "Device not ready!" does.
    refit_style::setStyleLookup(LabelProgress, ok ? refit_style::kGreenLabel : refit_style::kRedLabel);
    // The same outcome goes to the log, in English.
    logShown(ok || installer.failedStep().isEmpty() ? outcome : outcome + QLatin1Char(' ') + installer.failedStep());

    BTNDISCARD->hide();
    BTNOK->show();
    // From here the OK button or the countdown closes the window.
    CloseCountdown = kCountdownStart;
    TimertoClose.start();
    Labeltimertoclose->setText(translatedCountdown());
    Labeltimertoclose->show();
}

QString TRefitMain::translatedCountdown() const {
    // Logs the English text each time it is called, which means once when the countdown is shown
    // and once per tick.
    logShown(QString::number(CloseCountdown) + QStringLiteral("second(s) to close"));
    return QString::number(CloseCountdown) + TranslateText(QStringLiteral("second(s) to close"));
}

void TRefitMain::TimertoCloseTimer() {
    // For example, a countdown of 3 shows 2, then 1; on the tick that reaches 0 the timer stops
    // and close() runs, and the label is still set to 0 afterwards.
    --CloseCountdown;
    if (CloseCountdown <= 0) {
        TimertoClose.stop();
        close();
    }
    Labeltimertoclose->setText(translatedCountdown());
}

bool TRefitMain::askDiscard() {
    if (environment_.confirmDiscard) return environment_.confirmDiscard();
    // Cancel is both the default and the escape button, so Enter or Esc never discards.
    CentredMessageBox box(QMessageBox::Warning, TranslateText(QStringLiteral("Warning")), TranslateText(QStringLiteral("You are stopping device driver update")),
                    QMessageBox::Yes | QMessageBox::Cancel);
    box.setObjectName(QStringLiteral("DiscardQuestion"));
    box.button(QMessageBox::Yes)->setText(TranslateText(QStringLiteral("Yes")));
    box.button(QMessageBox::Cancel)->setText(TranslateText(QStringLiteral("Cancel")));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

void TRefitMain::doDiscardAction() {
    if (!askDiscard()) return;
    // While the tool runs, the install is stopped through the tool rather than by closing the
    // window at once.
    if (toolRun_) {
        // The install stops where it is; DoUpdate closes the window.
        closing_ = true;
        toolRun_->abandon();
        return;
    }
    // Outside a tool run DISCARD is disabled during installs, so this close happens before NEXT or
    // after a result.
    close();
}

void TRefitMain::BTNOKClick() { close(); }

void TRefitMain::closeEvent(QCloseEvent* event) {
    if (installing_) {
        // Closed by the window system while installing: give up the tool,
        // the window goes once the install road has returned.
        closing_ = true;
        if (toolRun_) toolRun_->abandon();
        // Ignored while installing_ is set; DoUpdate sees closing_ and calls close() again after
        // the install, which is then accepted.
        event->ignore();
        return;
    }
    closing_ = true;
    // Stops both timers so that no countdown tick or arrival check runs after the window is
    // closed.
    TimertoClose.stop();
    TimerDeviceArrival.stop();
    event->accept();
}

void TRefitMain::keyPressEvent(QKeyEvent* event) {
    // NEXT is the default button: Enter presses it while it can be pressed.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && BTNNEXT->isVisible() && BTNNEXT->isEnabled()) {
        BTNNEXT->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TRefitMain::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Paints a white body, a green title band and a grey bottom band topped by a one-pixel line.
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, kWidth, kTitleHeight), refit_style::kTitleGreen);
    p.fillRect(QRect(0, kBottomTop, kWidth, kHeight - kBottomTop), QColor(0xf1, 0xf3, 0xf4));
    p.fillRect(QRect(0, kBottomTop, kWidth, 1), QColor(0xdc, 0xdf, 0xe2));
    p.setPen(QColor(0xcf, 0xd3, 0xd7));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset puts the one-pixel border on whole pixels, so antialiasing does not
    // blur it.
    p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));

    // Left end: the program's icon on a white disc.
    const QRect iconRect(16, (kTitleHeight - 40) / 2, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(iconRect);
    if (!titleIcon_.isNull()) p.drawPixmap(iconRect.adjusted(6, 6, -6, -6), titleIcon_);
    // Right end: a driver chip with a down arrow, in white.
    const QRectF chip(kWidth - 54, (kTitleHeight - 34) / 2.0, 34, 34);
    p.setPen(QPen(Qt::white, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(chip.adjusted(5, 5, -5, -5), 3, 3);
    for (int i = 0; i < 3; ++i) {
        const qreal offset = 11 + i * 6;
        p.drawLine(QPointF(chip.left() + offset, chip.top()), QPointF(chip.left() + offset, chip.top() + 5));
        p.drawLine(QPointF(chip.left() + offset, chip.bottom() - 5), QPointF(chip.left() + offset, chip.bottom()));
    }
    QPainterPath arrow;
    const QPointF c = chip.center();
    // The shaft runs from 6 px above the centre to 5 px below it. Two strokes from 4.5 px either
    // side meet at that lower tip to form the head.
    arrow.moveTo(c.x(), c.y() - 6);
    arrow.lineTo(c.x(), c.y() + 5);
    arrow.moveTo(c.x() - 4.5, c.y() + 0.5);
    arrow.lineTo(c.x(), c.y() + 5);
    arrow.lineTo(c.x() + 4.5, c.y() + 0.5);
    p.drawPath(arrow);
}

}  // namespace px
