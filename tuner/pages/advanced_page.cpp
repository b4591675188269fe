/*
 * Builds the Advanced page's radios, breathing bar, colour swatches and Defaults button, and
 * copies values between them and the data module's current profile. RefreshReportAndLight and
 * showProfile move the profile into the controls, and the toggled, changed and clicked handlers
 * write each edit back, save it and set SettingsChanged. The page's copy of the context folds
 * filling_ into initializing, so filling from a stored profile silences the handlers as start-up
 * does. Building can be deferred: a start-up refresh of an unbuilt page keeps a copy in
 * pendingFill_, and skin pictures wait in cache_ until the controls exist.
 */
#include "tuner/pages/advanced_page.h"

#include "core/store/data_module.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/pages/page_controls.h"
#include "tuner/pages/profile_keeper.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <utility>

namespace px {

namespace {

// Turning the light on writes these fixed levels and discards whatever bright level and breathing
// speed the profile held.
constexpr std::uint8_t kLightOnBrightLevel = 3;
constexpr std::uint8_t kLightOnBreathSpeed = 1;

// Radios sharing one QButtonGroup are exclusive, so checking one from code unchecks the other.
// Both then raise toggled.
QRadioButton* makeRadio(QWidget* parent, QButtonGroup* group, const char* name, const QString& text, const QRect& geometry) {
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QString::fromLatin1(name));
    radio->setGeometry(geometry);
    group->addButton(radio);
    return radio;
}

// The skin picture of a swatch: "C1" is "c1.png".
QString pictureOf(const char* image) { return QString::fromLatin1(image).toLower() + QStringLiteral(".png"); }

// The swatch of a light colour; the first one for a colour of none.
int swatchOf(int r, int g, int b) {
    // Only red, green and blue are compared; alpha is ignored. For example, (0, 0, 255) matches
    // entry 5, and (1, 2, 3) matches nothing and yields 0.
    for (std::size_t i = 0; i < TAdvancedPage::FLight_Colors.size(); ++i) {
        const QColor c = QColor::fromRgba(TAdvancedPage::FLight_Colors[i].argb);
        if (c.red() == r && c.green() == g && c.blue() == b) return static_cast<int>(i);
    }
    return 0;
}

}  // namespace

TAdvancedPage::TAdvancedPage(const TPageContext& context, QWidget* parent, Build build) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("TabSheetAdvanced"));
    // A page filled after the start-up keeps its handlers out as the
    // start-up did.
    context_.initializing = [this, initializing = context.initializing] { return filling_ || (initializing && initializing()); };
    // With Build::WhenNeeded, nothing is built here; showEvent or a refresh builds the controls
    // later.
    if (build == Build::Now) ensureBuilt();
}

TAdvancedPage::~TAdvancedPage() = default;

void TAdvancedPage::ensureBuilt() {
    if (built_) return;
    // built_ is set before buildForm, so a call that comes back into ensureBuilt during the build
    // returns at once.
    built_ = true;
    buildForm();
    if (onBuilt) onBuilt(*this);
    // Skin pictures are applied here only if LoadSkinImages ran before the build; otherwise
    // LoadSkinImages applies them itself.
    if (cache_ != nullptr) applySkin();
    // std::exchange empties pendingFill_ before the fill, so a stored profile is shown once. The
    // old pointer is freed after showProfile gets its copy.
    if (pendingFill_) showProfile(*std::exchange(pendingFill_, nullptr));
    // This runs last so that every control made by buildForm exists when it is shown and placed in
    // the Tab order.
    placeLateBuiltControls(*this);
}

void TAdvancedPage::showEvent(QShowEvent* event) {
    // Building before the base handler means the controls exist and are filled before the page
    // first appears.
    ensureBuilt();
    QWidget::showEvent(event);
}

void TAdvancedPage::buildForm() {
    makePageLabel(this, "LabelReportRate", "Mouse Report Rate Options:", QRect(16, 10, 354, 22));
    // Radio i stands for kReportRates[i]. For example, i = 2 is labelled "500Hz" and sits at x =
    // 28 + 86 * 2 = 200.
    REPORTRATERADIO = new QButtonGroup(this);
    REPORTRATERADIO->setObjectName(QStringLiteral("REPORTRATERADIO"));
    const std::array<const char*, 4> rateNames = {"RD125HZ", "RD250HZ", "RD500HZ", "RD1000HZ"};
    for (std::size_t i = 0; i < rateRadios_.size(); ++i) {
        rateRadios_[i] = makeRadio(this, REPORTRATERADIO, rateNames[i], QStringLiteral("%1Hz").arg(kReportRates[i]),
                                   QRect(28 + 86 * static_cast<int>(i), 40, 84, 26));
        rateRadios_[i]->setProperty("Tag", static_cast<int>(i));
    }

    makePageLabel(this, "LabelLights", "Lights Options:", QRect(16, 84, 354, 22));
    LIGHTSGROUPRADIO = new QButtonGroup(this);
    LIGHTSGROUPRADIO->setObjectName(QStringLiteral("LIGHTSGROUPRADIO"));
    RDLIGHTOFF = makeRadio(this, LIGHTSGROUPRADIO, "RDLIGHTOFF", QStringLiteral("Turn Off"), QRect(28, 112, 160, 26));
    RDLIGHTON = makeRadio(this, LIGHTSGROUPRADIO, "RDLIGHTON", QStringLiteral("Turn On"), QRect(200, 112, 160, 26));
    // Range 1 to 3 in steps of 1 gives positions 0 to 2, so the shown value is 1 + position.
    TrackBarLIGHTSPEED = new TTrackBar(this, "TrackBarLIGHTSPEED", 1, 3, 1, 2);
    TrackBarLIGHTSPEED->setGeometry(40, 150, 306, 24);
    makePageLabel(this, "LabelSpeedLow", "Low", QRect(24, 176, 100, 20));
    makePageLabel(this, "LabelSpeedMedium", "Medium", QRect(143, 176, 100, 20), Qt::AlignCenter);
    makePageLabel(this, "LabelSpeedHigh", "High", QRect(262, 176, 100, 20), Qt::AlignRight | Qt::AlignVCenter);

    for (QRadioButton* radio : rateRadios_)
        connect(radio, &QRadioButton::toggled, this, [this, radio] { DoReportRateAndLightChangeEvent(radio); });
    for (QRadioButton* radio : {RDLIGHTOFF, RDLIGHTON})
        connect(radio, &QRadioButton::toggled, this, [this, radio] { DoReportRateAndLightChangeEvent(radio); });
    connect(TrackBarLIGHTSPEED, &TTrackBar::changed, this, [this](TTrackBar* bar) { DoReportRateAndLightChangeEvent(bar); });

    makePageLabel(this, "LabelLightColor", "Lights Color Selection:", QRect(16, 214, 354, 22));
    for (std::size_t i = 0; i < colorImages_.size(); ++i) {
        // Swatch i sits at x = 28 + 42 * i, so the sixth one is at 238, left of ImageLightColor at
        // 300.
        colorImages_[i] = new TPageImage(this, FLight_Colors[i].image);
        colorImages_[i]->setGeometry(28 + 42 * static_cast<int>(i), 248, 30, 30);
        colorImages_[i]->setProperty("Tag", static_cast<int>(i));
        colorImages_[i]->setCursor(Qt::PointingHandCursor);
        // The clicked swatch's Tag property is its index into FLight_Colors.
        connect(colorImages_[i], &TPageImage::clicked, this, &TAdvancedPage::DOLightColorSelectionEvent);
    }
    ImageLightColor = new TPageImage(this, "ImageLightColor");
    ImageLightColor->setGeometry(300, 240, 46, 46);

    BSBTNADVDEFAULTS = new ImageButton(this);
    BSBTNADVDEFAULTS->setObjectName(QStringLiteral("BSBTNADVDEFAULTS"));
    BSBTNADVDEFAULTS->setText(QStringLiteral("Defaults"));
    BSBTNADVDEFAULTS->setGeometry(210, 384, 150, 30);
    connect(BSBTNADVDEFAULTS, &QAbstractButton::clicked, this, &TAdvancedPage::BSBTNADVDEFAULTSClick);

    // The fire-key defaults travel with the page but are shown nowhere.
    NBFIREKEYSPEED = new TNumberBox(this, "NBFIREKEYSPEED", 0, 65535, 1, 0);
    NBFIREKEYCOUNT = new TNumberBox(this, "NBFIREKEYCOUNT", 0, 65535, 1, 0);
    NBFIREKEYSPEED->setVisible(false);
    NBFIREKEYCOUNT->setVisible(false);
}

void TAdvancedPage::LoadSkinImages(TImageDataBase& cache) {
    cache_ = &cache;
    // Before the build, only the cache is kept; ensureBuilt applies it later.
    if (built_) applySkin();
}

void TAdvancedPage::applySkin() {
    // Only called with cache_ set, from LoadSkinImages or ensureBuilt.
    TImageDataBase& cache = *cache_;
    const QString buttons = QStringLiteral("buttons");
    for (std::size_t i = 0; i < colorImages_.size(); ++i) colorImages_[i]->assignImage(cache, buttons, pictureOf(FLight_Colors[i].image));
    BSBTNADVDEFAULTS->assignImages(cache, buttons, QStringLiteral("ButtonAssign-1.png"), QStringLiteral("ButtonAssign-2.png"),
                                   QStringLiteral("ButtonAssign-3.png"));
    // Re-showing the colour copies the swatch's new picture into ImageLightColor, which otherwise
    // keeps its earlier pixmap.
    showColor(shownColor_);
}

void TAdvancedPage::showColor(int tag) {
    // The tag is clamped to 0..5, so 9 shows swatch 5 and -1 shows swatch 0.
    shownColor_ = std::clamp(tag, 0, static_cast<int>(colorImages_.size()) - 1);
    // ImageLightColor holds a copy of the swatch pixmap, which is why applySkin must redo it.
    ImageLightColor->image() = colorImages_[static_cast<std::size_t>(shownColor_)]->image();
    ImageLightColor->update();
}

// --- refreshing from the profile ------------------------------------------------------

void TAdvancedPage::RefreshReportAndLight() {
    if (!built_) {
        if (context_.isInitializing()) {
            // During start-up, an unbuilt page stores a copy of the profile and builds nothing.
            // ensureBuilt shows that copy later.
            pendingFill_ = std::make_unique<TMOUSEPROFILEINFO>(context_.dm.currentProfileInfo());
            return;
        }
        // Outside start-up, the page is built first and then filled from the current profile
        // below.
        ensureBuilt();
    }
    const auto config = context_.dm.currentProfileInfo().view().configInfo();
    const auto led = config.ledConfig();
    // The radios and the breathing bar raise their handlers, which write what
    // the controls show: an unknown rate as 125 Hz, a light that is on with
    // the fixed levels of one the user turns on, a breathing speed the bar
    // cannot show as its nearest end. The keeper puts the profile's own
    // values back; the bar shows the speed the profile holds.
    const TProfileKeeper keeper(context_.dm);
    // Speed and light state are read before any control is set, because the handlers raised by
    // setChecked write into the same profile.
    const int breathSpeed = led.breathSpeed();
    // The light counts as on if either the wheel LED flag is 1 or the bright level is nonzero. For
    // example, flag 0 with level 3 checks RDLIGHTON.
    const bool lightOn = config.wheelLedOnOff() == 1 || led.brightLevel() != 0;

    // An unknown rate shows as the first one.
    const auto rate = std::find(kReportRates.begin(), kReportRates.end(), config.reportRate());
    // For example, a rate of 500 checks index 2, and 333 finds nothing and checks index 0 (125
    // Hz).
    rateRadios_[rate == kReportRates.end() ? 0 : static_cast<std::size_t>(rate - kReportRates.begin())]->setChecked(true);
    (lightOn ? RDLIGHTON : RDLIGHTOFF)->setChecked(true);
    // setTrackValue snaps and clamps: a speed of 0 shows as 1, and 5 shows as 3.
    TrackBarLIGHTSPEED->setTrackValue(breathSpeed);

    showColor(swatchOf(led.r(), led.g(), led.b()));

    // setValueFromCode raises no changed signal, so the hidden fire-key boxes write nothing back.
    NBFIREKEYSPEED->setValueFromCode(config.fireKeySpeed());
    NBFIREKEYCOUNT->setValueFromCode(config.fireKeyCount());
}

// Takes its own copy of the profile, so the data module's current profile is only read.
void TAdvancedPage::showProfile(TMOUSEPROFILEINFO profile) {
    // The handlers are out, so the controls change nothing but themselves
    // and the profile is not touched.
    filling_ = true;
    const auto config = profile.view().configInfo();
    const auto led = config.ledConfig();
    const auto rate = std::find(kReportRates.begin(), kReportRates.end(), config.reportRate());
    rateRadios_[rate == kReportRates.end() ? 0 : static_cast<std::size_t>(rate - kReportRates.begin())]->setChecked(true);
    (config.wheelLedOnOff() == 1 || led.brightLevel() != 0 ? RDLIGHTON : RDLIGHTOFF)->setChecked(true);
    TrackBarLIGHTSPEED->setTrackValue(led.breathSpeed());
    showColor(swatchOf(led.r(), led.g(), led.b()));
    NBFIREKEYSPEED->setValueFromCode(config.fireKeySpeed());
    NBFIREKEYCOUNT->setValueFromCode(config.fireKeyCount());
    // Clearing filling_ is essential. If it stayed set, isInitializing would stay true and every
    // later edit would be ignored.
    filling_ = false;
}

// --- the user's edits ---------------------------------------------------------------------

void TAdvancedPage::DoReportRateAndLightChangeEvent(QObject* Sender) {
    // This also covers showProfile, through filling_ folded into the page's initializing.
    if (context_.isInitializing()) return;
    // The setters in the branches change the current profile info read here. The save at the end
    // follows every branch.
    const auto config = context_.dm.currentProfileInfo().view().configInfo();
    const auto led = config.ledConfig();
    if (std::find(rateRadios_.begin(), rateRadios_.end(), Sender) != rateRadios_.end()) {
        // The checked radio's rate is written; RD1000HZ gives 1000.
        for (std::size_t i = 0; i < rateRadios_.size(); ++i)
            if (rateRadios_[i]->isChecked()) config.setReportRate(kReportRates[i]);
    } else if (Sender == RDLIGHTOFF || Sender == RDLIGHTON) {
        if (RDLIGHTOFF->isChecked()) {
            config.setWheelLedOnOff(0);
            led.setBrightLevel(0);
            // Turning the light off zeroes the level and the speed. Turning it on later writes the
            // fixed levels, not the old values.
            led.setBreathSpeed(0);
        } else {
            // Turned on: the fixed levels, whatever the breathing bar shows.
            config.setWheelLedOnOff(1);
            led.setBrightLevel(kLightOnBrightLevel);
            led.setBreathSpeed(kLightOnBreathSpeed);
        }
    } else if (Sender == TrackBarLIGHTSPEED) {
        // trackValue is 1 to 3 here; the clamp only keeps the uint8_t cast in range. Only this
        // branch previews the light on the mouse.
        led.setBreathSpeed(static_cast<std::uint8_t>(std::clamp(TrackBarLIGHTSPEED->trackValue(), 0, 255)));
        context_.previewLed();
    }
    // This runs for every sender, even one matching no branch, so such a call still saves and
    // marks the settings changed.
    context_.dm.SaveBackToCurrentProfileInfo();
    context_.state.SettingsChanged = true;
}

void TAdvancedPage::DOLightColorSelectionEvent(TPageImage* Sender) {
    if (context_.isInitializing()) return;
    // An out-of-range Tag is clamped; 7 selects swatch 5.
    const int tag = std::clamp(Sender->property("Tag").toInt(), 0, static_cast<int>(FLight_Colors.size()) - 1);
    showColor(tag);
    // For example, tag 0 (0xFFFF0000) writes r 255, g 0, b 0.
    const QColor c = QColor::fromRgba(FLight_Colors[static_cast<std::size_t>(tag)].argb);
    const auto led = context_.dm.currentProfileInfo().view().configInfo().ledConfig();
    led.setR(static_cast<std::uint8_t>(c.red()));
    led.setG(static_cast<std::uint8_t>(c.green()));
    led.setB(static_cast<std::uint8_t>(c.blue()));
    context_.dm.SaveBackToCurrentProfileInfo();
    context_.state.SettingsChanged = true;
    // The preview comes after the save, so the mouse shows the stored colour.
    context_.previewLed();
}

void TAdvancedPage::BSBTNADVDEFAULTSClick() {
    context_.dm.RestoreToDefaultLightAndReportAdvancedSetting();
    context_.dm.SaveBackToCurrentProfileInfo();
    // The refresh follows the reset and save so that the controls read the default values.
    RefreshReportAndLight();
    context_.state.SettingsChanged = true;
}

}  // namespace px
