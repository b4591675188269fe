/*
 * Builds the System Setting page (double-click speed, pointer speed and precision, scroll speed
 * and a test image) and keeps it in step with the current profile and the shared pointer settings
 * block. Building can wait. Until ensureBuilt runs, LoadSkinImages only remembers the cache, and a
 * start-up refresh fills the block and stores a copy of the profile in pendingFill_. ensureBuilt
 * later shows that copy with the handlers silenced by filling_. Once the page is built, refreshes
 * set the controls under a TProfileKeeper. User edits go through DOSpeedValueChangedEvent, which
 * writes the profile and block, schedules a deferred desktop setting and saves the profile back.
 */
#include "tuner/pages/system_setting_page.h"

#include "core/store/data_module.h"
#include "tuner/apply/deferred_mouse_setting.h"
#include "tuner/pages/page_controls.h"
#include "tuner/pages/profile_keeper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEasingCurve>
#include <QLabel>
#include <QPropertyAnimation>
#include <QRadioButton>
#include <QSequentialAnimationGroup>

#include <algorithm>
#include <utility>

namespace px {

namespace {

QPropertyAnimation* makeTurn(QObject* target, qreal from, qreal to) {
    // Animates the target's rotationAngle property; the bounce easing and kTurnMilliseconds apply
    // to each half of the spin.
    auto* turn = new QPropertyAnimation(target, "rotationAngle");
    turn->setStartValue(from);
    turn->setEndValue(to);
    turn->setDuration(TSystemSettingPage::kTurnMilliseconds);
    turn->setEasingCurve(QEasingCurve::InOutBounce);
    return turn;
}

}  // namespace

TSystemSettingPage::TSystemSettingPage(const TPageContext& context, QWidget* parent, Build build)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("TabSheetSystemSetting"));
    // A page filled after the start-up keeps its handlers out as the
    // start-up did.
    context_.initializing = [this, initializing = context.initializing] { return filling_ || (initializing && initializing()); };
    if (build == Build::Now) ensureBuilt();
}

TSystemSettingPage::~TSystemSettingPage() = default;

void TSystemSettingPage::ensureBuilt() {
    // built_ is set before building, so a nested call from onBuilt or the pending fill returns at
    // once instead of building twice.
    if (built_) return;
    built_ = true;
    buildForm();
    if (onBuilt) onBuilt(*this);
    // The order matters. The controls exist first, then the window's hook adds its own, then
    // images come from a cache remembered by an earlier LoadSkinImages. Last, the stored start-up
    // profile is shown and released, so it is shown at most once.
    if (cache_ != nullptr) LoadSkinImages(*cache_);
    if (pendingFill_) showProfile(*std::exchange(pendingFill_, nullptr));
    placeLateBuiltControls(*this);
}

void TSystemSettingPage::showEvent(QShowEvent* event) {
    // Showing the tab is one of the triggers that builds the page.
    ensureBuilt();
    QWidget::showEvent(event);
}

void TSystemSettingPage::buildForm() {
    makePageLabel(this, "LabelDoubleClickSpeed", "Double Click Speed", QRect(16, 10, 354, 22));
    // The bar shows a speed (faster to the right); the profile holds the
    // double-click time, 1100 minus the bar's value.
    TrackBarDoubleClickSpeed = new TTrackBar(this, "TrackBarDoubleClickSpeed", 200, 900, 10, 200);
    TrackBarDoubleClickSpeed->setGeometry(28, 38, 330, 24);
    makePageLabel(this, "LabelPointerSpeed", "Pointer Speed", QRect(16, 80, 354, 22));
    TrackBarPointerSpeed = new TTrackBar(this, "TrackBarPointerSpeed", kPointerSpeedLowest, kPointerSpeedHighest, 1, 10);
    TrackBarPointerSpeed->setGeometry(28, 108, 330, 24);
    CHKENHANCEPOINTER = new QCheckBox(QStringLiteral("Enhance pointer precision"), this);
    CHKENHANCEPOINTER->setObjectName(QStringLiteral("CHKENHANCEPOINTER"));
    CHKENHANCEPOINTER->setGeometry(28, 144, 330, 24);

    makePageLabel(this, "LabelScrollSpeed", "Scroll Speed", QRect(16, 186, 354, 22));
    // The group makes the two radios exclusive. One-page starts checked, with the speed bar
    // disabled, until a refresh or the user picks a line count.
    SCROLLSPEEDGROUP = new QButtonGroup(this);
    SCROLLSPEEDGROUP->setObjectName(QStringLiteral("SCROLLSPEEDGROUP"));
    RDSCROLL = new QRadioButton(this);
    RDSCROLL->setObjectName(QStringLiteral("RDSCROLL"));
    RDSCROLL->setGeometry(28, 214, 24, 24);
    TRACKBARSCROLLSPEED = new TTrackBar(this, "TRACKBARSCROLLSPEED", 1, 10, 1, 1);
    TRACKBARSCROLLSPEED->setGeometry(60, 214, 298, 24);
    RDSCROLLONEPAGE = new QRadioButton(QStringLiteral("Scroll for one page"), this);
    RDSCROLLONEPAGE->setObjectName(QStringLiteral("RDSCROLLONEPAGE"));
    RDSCROLLONEPAGE->setGeometry(28, 248, 330, 24);
    SCROLLSPEEDGROUP->addButton(RDSCROLL);
    SCROLLSPEEDGROUP->addButton(RDSCROLLONEPAGE);
    RDSCROLLONEPAGE->setChecked(true);
    TRACKBARSCROLLSPEED->setEnabled(false);

    for (TTrackBar* bar : {TrackBarDoubleClickSpeed, TrackBarPointerSpeed, TRACKBARSCROLLSPEED})
        connect(bar, &TTrackBar::changed, this, [this](TTrackBar* sender) { DOSpeedValueChangedEvent(sender); });
    connect(CHKENHANCEPOINTER, &QCheckBox::toggled, this, [this] { DOSpeedValueChangedEvent(CHKENHANCEPOINTER); });
    // toggled fires for the radio turning off as well as the one turning on, so a switch runs the
    // handler twice. Each run writes from whichever radio is checked, so both give the same
    // result.
    for (QRadioButton* radio : {RDSCROLL, RDSCROLLONEPAGE})
        connect(radio, &QRadioButton::toggled, this, [this, radio] { DOSpeedValueChangedEvent(radio); });

    makePageLabel(this, "LabelTestArea", "Test area", QRect(16, 290, 354, 22));
    imageTest = new TPageImage(this, "imageTest");
    imageTest->setGeometry(138, 322, 110, 110);
    connect(imageTest, &TPageImage::doubleClicked, this, &TSystemSettingPage::imageTestDblClick);
    testAnimation_ = new QSequentialAnimationGroup(this);
    testAnimation_->addAnimation(makeTurn(imageTest, 0, 360));
    testAnimation_->addAnimation(makeTurn(imageTest, 360, 0));
}

void TSystemSettingPage::LoadSkinImages(TImageDataBase& cache) {
    // The cache is kept even before building, so ensureBuilt can assign the image later.
    cache_ = &cache;
    if (!built_) return;
    imageTest->assignImage(cache, QStringLiteral("controls"), QStringLiteral("testarea.png"));
}

// --- refreshing from the profile ------------------------------------------------------

void TSystemSettingPage::RefreshMouseParams() {
    if (!built_) {
        // A page still unbuilt during start-up stays unbuilt: only the block gets values, and a
        // copy of the profile waits for ensureBuilt.
        if (context_.isInitializing()) {
            // What the controls write into the block below, the pointer
            // speed as its bar shows it.
            const auto config = context_.dm.currentProfileInfo().view().configInfo();
            const auto block = context_.state.PointerSettingsBlock.view();
            block.setWheelScrollLines(config.vWheelSpeed());
            // shownValue gives the pointer speed as the bar would show it, so the block matches
            // what the built page will display.
            block.setPointerSpeed(TTrackBar::shownValue(kPointerSpeedLowest, kPointerSpeedHighest, 1, config.pointerSpeed()));
            pendingFill_ = std::make_unique<TMOUSEPROFILEINFO>(context_.dm.currentProfileInfo());
            return;
        }
        // Outside start-up, a refresh builds the page first and then fills it normally below.
        ensureBuilt();
    }
    const auto config = context_.dm.currentProfileInfo().view().configInfo();
    // Read before any control is set: each control raises its handler, and
    // the handler writes what the controls show so far (the scroll radio
    // writes the scroll bar's old value, a bar a value it cannot show as
    // its nearest step). The keeper puts the profile's own values back.
    const TProfileKeeper keeper(context_.dm);
    // Values are read once, before showWheelLines and the bars raise handlers that write into the
    // profile.
    const int wheelLines = config.vWheelSpeed();
    const int doubleClickTime = config.doubleClickSpeed();
    const int pointerSpeed = config.pointerSpeed();
    const bool acceleration = config.pointerAcceleration() == 1;

    showWheelLines(wheelLines);
    const auto block = context_.state.PointerSettingsBlock.view();
    block.setWheelScrollLines(config.vWheelSpeed());
    // Example: a double-click time of 500 shows as 900 + 200 - 500 = 600 on the bar.
    TrackBarDoubleClickSpeed->setTrackValue(TrackBarDoubleClickSpeed->maximumValue() + TrackBarDoubleClickSpeed->minimumValue() -
                                            doubleClickTime);
    TrackBarPointerSpeed->setTrackValue(pointerSpeed);
    // The block takes the bar's value after setTrackValue, so it holds the pointer speed as shown
    // rather than as stored.
    block.setPointerSpeed(TrackBarPointerSpeed->trackValue());
    CHKENHANCEPOINTER->setChecked(acceleration);
}

void TSystemSettingPage::showWheelLines(int wheelLines) {
    // kOnePage or more means one page: that radio is checked and the speed bar is disabled, though
    // it keeps its old value.
    if (wheelLines < kOnePage) {
        RDSCROLL->setChecked(true);
        TRACKBARSCROLLSPEED->setTrackValue(wheelLines);
        TRACKBARSCROLLSPEED->setEnabled(true);
    } else {
        RDSCROLLONEPAGE->setChecked(true);
        TRACKBARSCROLLSPEED->setEnabled(false);
    }
}

void TSystemSettingPage::showProfile(TMOUSEPROFILEINFO profile) {
    // The handlers are out: the controls change nothing but themselves.
    filling_ = true;
    const auto config = profile.view().configInfo();
    showWheelLines(config.vWheelSpeed());
    TrackBarDoubleClickSpeed->setTrackValue(TrackBarDoubleClickSpeed->maximumValue() + TrackBarDoubleClickSpeed->minimumValue() -
                                            config.doubleClickSpeed());
    TrackBarPointerSpeed->setTrackValue(config.pointerSpeed());
    CHKENHANCEPOINTER->setChecked(config.pointerAcceleration() == 1);
    filling_ = false;
}

// --- the user's edits ---------------------------------------------------------------------

void TSystemSettingPage::DOSpeedValueChangedEvent(QObject* Sender) {
    if (context_.isInitializing()) return;
    const auto config = context_.dm.currentProfileInfo().view().configInfo();
    const auto block = context_.state.PointerSettingsBlock.view();
    const QString scrollSpeed = QString::fromLatin1(deferred_keyword::kScrollSpeed);
    // On every call, whatever the sender, the wheel setting is rewritten from the checked radio
    // and the scroll-speed keyword is scheduled. The sender then decides which other setting, if
    // any, is written.
    if (RDSCROLL->isChecked()) {
        const int lines = TRACKBARSCROLLSPEED->trackValue();
        config.setVWheelSpeed(static_cast<std::uint16_t>(lines));
        block.setWheelScrollLines(lines);
        TRACKBARSCROLLSPEED->setEnabled(true);
        context_.schedule(scrollSpeed);
    }
    if (RDSCROLLONEPAGE->isChecked()) {
        config.setVWheelSpeed(kOnePage);
        block.setWheelScrollLines(kOnePage);
        TRACKBARSCROLLSPEED->setEnabled(false);
        context_.schedule(scrollSpeed);
    }
    if (Sender == TrackBarDoubleClickSpeed) {
        // Example: the bar at 700 stores a time of 900 + 200 - 700 = 400.
        const int time = TrackBarDoubleClickSpeed->maximumValue() + TrackBarDoubleClickSpeed->minimumValue() -
                         TrackBarDoubleClickSpeed->trackValue();
        config.setDoubleClickSpeed(static_cast<std::uint16_t>(time));
        context_.schedule(QString::fromLatin1(deferred_keyword::kDoubleClickSpeed));
    } else if (Sender == TrackBarPointerSpeed) {
        config.setPointerSpeed(static_cast<std::uint16_t>(TrackBarPointerSpeed->trackValue()));
        block.setPointerSpeed(TrackBarPointerSpeed->trackValue());
        context_.schedule(QString::fromLatin1(deferred_keyword::kPointerSpeed));
    } else if (Sender == CHKENHANCEPOINTER) {
        const int on = CHKENHANCEPOINTER->isChecked() ? 1 : 0;
        config.setPointerAcceleration(static_cast<std::uint16_t>(on));
        // Apply applies the block again: it must carry the new choice, or
        // Apply would undo it on the desktop.
        block.setAccelerationLevel(on);
        context_.schedule(QString::fromLatin1(deferred_keyword::kAcceleration));
    }
    // Every path ends in one save back to the current profile.
    context_.dm.SaveBackToCurrentProfileInfo();
}

void TSystemSettingPage::imageTestDblClick() {
    // Stopping first restarts a running spin from its first turn.
    testAnimation_->stop();
    testAnimation_->start();
}

}  // namespace px
