/*
 * Builds the Sensitivity page's controls and keeps them in step with the CPI part of the data
 * module's current profile. buildForm creates and wires the widgets. InitCpiRowControls then
 * gathers each row's X, Y and hidden hardware box, with its two glows, into FCPI_NBOX_INFO, and
 * tags every box with its row so rowOf can map a sender back to it. Refreshes copy the profile
 * into the controls, with signals blocked or a TProfileKeeper alive. Edits go the other way: they
 * write the config view, save it back to the profile and set SettingsChanged. selectedCpiRow_ is
 * shared state, because the bar handler writes into that row, so selection, highlight and bars are
 * always moved together.
 */
#include "tuner/pages/sensitivity_page.h"

#include "core/store/data_module.h"
#include "core/device/device_encoders.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/image_view.h"
#include "tuner/pages/page_controls.h"
#include "tuner/pages/profile_keeper.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include <algorithm>

namespace px {

namespace {

// Every CPI box and bar spans 100 to 3500 in steps of 100. The min and max label texts in
// buildForm repeat these numbers as literals, so a change here needs them changed too.
constexpr int kCpiMinimum = 100;
constexpr int kCpiMaximum = 3500;
constexpr int kCpiStep = 100;

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const char* text, const QRect& geometry) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    return box;
}

// The grey glow of the selected row's boxes.
QGraphicsDropShadowEffect* makeGlow(QWidget* box) {
    // The effect is parented to the box and installed as its graphics effect. It starts disabled,
    // so no row glows until HighlightCpiRow turns one on, and the zero offset spreads the glow
    // evenly around the box.
    auto* glow = new QGraphicsDropShadowEffect(box);
    glow->setColor(QColor(139, 139, 139));
    glow->setOffset(0, 0);
    glow->setBlurRadius(16);
    glow->setEnabled(false);
    box->setGraphicsEffect(glow);
    return glow;
}

}  // namespace

TSensitivityPage::TSensitivityPage(const TPageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("TabSheetSensitivity"));
    // buildForm must run first: InitCpiRowControls reads the box arrays it fills and would store
    // null pointers otherwise.
    buildForm();
    InitCpiRowControls();
}

void TSensitivityPage::buildForm() {
    makePageLabel(this, "LabelSensitivityOptions", "Sensitivity options:", QRect(16, 10, 354, 22));
    makePageLabel(this, "LabelCpiLevel", "CPI Level:", QRect(28, 44, 150, 28));
    NBCPILEVEL = new TNumberBox(this, "NBCPILEVEL", 1, 4, 1, 4);
    NBCPILEVEL->setGeometry(184, 44, 84, 28);
    connect(NBCPILEVEL, &TNumberBox::changed, this, [this] { NBCPILEVELChange(); });

    rowsPanel_ = new ImageView(this);
    rowsPanel_->setObjectName(QStringLiteral("ImageCpiRows"));
    rowsPanel_->setGeometry(3, 82, 380, 206);
    makePageLabel(this, "LabelXAxis", "X-Axis", QRect(52, 90, 130, 22), Qt::AlignCenter);
    makePageLabel(this, "LabelYAxis", "Y-Axis", QRect(212, 90, 130, 22), Qt::AlignCenter);
    // Rows sit 40 pixels apart from y 120, so the fourth row is at 240. Box names X1..X4 count
    // from 1, while the Tag set later counts from 0.
    for (int r = 0; r < kRows; ++r) {
        const int top = 120 + 40 * r;
        const auto i = static_cast<std::size_t>(r);
        const QByteArray x = "X" + QByteArray::number(r + 1);
        const QByteArray y = "Y" + QByteArray::number(r + 1);
        const QByteArray xy = "XY" + QByteArray::number(r + 1);
        xBoxes_[i] = new TNumberBox(this, x.constData(), kCpiMinimum, kCpiMaximum, kCpiStep, kCpiMaximum);
        xBoxes_[i]->setGeometry(52, top, 130, 28);
        yBoxes_[i] = new TNumberBox(this, y.constData(), kCpiMinimum, kCpiMaximum, kCpiStep, kCpiMaximum);
        yBoxes_[i]->setGeometry(212, top, 130, 28);
        // The hardware value is kept, not shown.
        hardwareBoxes_[i] = new TNumberBox(this, xy.constData(), kCpiMinimum, kCpiMaximum, kCpiStep, kCpiMaximum);
        // It shares the X box's geometry, but it is hidden, disabled and connected to nothing, so
        // it only holds the value RefreshCpiBoxes gives it.
        hardwareBoxes_[i]->setGeometry(52, top, 130, 28);
        hardwareBoxes_[i]->setVisible(false);
        hardwareBoxes_[i]->setEnabled(false);
        // Only the X and Y boxes are wired. They share one change handler, which tells the axes
        // apart by the box's object name, and one click handler that selects the box's row.
        for (TNumberBox* box : {xBoxes_[i], yBoxes_[i]}) {
            connect(box, &TNumberBox::changed, this, &TSensitivityPage::DOCpiValueChangeEvent);
            connect(box, &TNumberBox::clicked, this, &TSensitivityPage::X1Click);
        }
    }

    makePageLabel(this, "LabelTrackX", "X-Axis", QRect(16, 300, 66, 24));
    makePageLabel(this, "LabelTrackY", "Y-Axis", QRect(16, 340, 66, 24));
    TrackBarCPIX = new TTrackBar(this, "TrackBarCPIX", kCpiMinimum, kCpiMaximum, kCpiStep, kCpiMinimum);
    TrackBarCPIX->setGeometry(126, 300, 190, 24);
    TrackBarCPIY = new TTrackBar(this, "TrackBarCPIY", kCpiMinimum, kCpiMaximum, kCpiStep, kCpiMinimum);
    TrackBarCPIY->setGeometry(126, 340, 190, 24);
    int n = 0;
    for (TTrackBar* bar : {TrackBarCPIX, TrackBarCPIY}) {
        const int top = bar->y();
        const QByteArray low = "LabelTrackMin" + QByteArray::number(++n);
        const QByteArray high = "LabelTrackMax" + QByteArray::number(n);
        makePageLabel(this, low.constData(), "100", QRect(84, top, 38, 24), Qt::AlignRight | Qt::AlignVCenter);
        makePageLabel(this, high.constData(), "3500", QRect(322, top, 48, 24));
        // Both bars share one handler, which compares the sender with TrackBarCPIX to pick the
        // axis.
        connect(bar, &TTrackBar::changed, this, &TSensitivityPage::TrackBarCPIXChange);
    }

    makePageLabel(this, "LabelAdvanced", "Advanced", QRect(16, 378, 354, 22));
    CHKApplyDiffirentXY = makeCheckBox(this, "CHKApplyDiffirentXY", "Diffirent X/Y setting", QRect(28, 404, 342, 24));
    CHKAPPLYSETTINGEACHPROFILE =
        makeCheckBox(this, "CHKAPPLYSETTINGEACHPROFILE", "Apply cpi setting for each profile", QRect(28, 430, 342, 24));
    CHKApplyAccelaration = makeCheckBox(this, "CHKApplyAccelaration", "Accelaration", QRect(28, 456, 342, 24));
    // These two stay hidden but still carry values: RefreshCpiBoxes checks them from the profile,
    // and the advanced handler reads the each-profile box on every call.
    CHKAPPLYSETTINGEACHPROFILE->setVisible(false);
    CHKApplyAccelaration->setVisible(false);
    for (QCheckBox* box : {CHKApplyDiffirentXY, CHKAPPLYSETTINGEACHPROFILE, CHKApplyAccelaration})
        connect(box, &QCheckBox::toggled, this, [this, box] { DOCpiAdvanceItemChangeEvent(box); });

    BSBTNSENSDEFAULTS = new ImageButton(this);
    BSBTNSENSDEFAULTS->setObjectName(QStringLiteral("BSBTNSENSDEFAULTS"));
    BSBTNSENSDEFAULTS->setText(QStringLiteral("Defaults"));
    BSBTNSENSDEFAULTS->setGeometry(226, 436, 144, 30);
    connect(BSBTNSENSDEFAULTS, &QAbstractButton::clicked, this, &TSensitivityPage::BSBTNSENSDEFAULTSClick);
}

void TSensitivityPage::InitCpiRowControls() {
    for (int r = 0; r < kRows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        CpiRow& row = FCPI_NBOX_INFO[i];
        row.x = xBoxes_[i];
        row.y = yBoxes_[i];
        row.hardware = hardwareBoxes_[i];
        // Tag holds the 0-based row, and rowOf reads it back from a signal's sender.
        for (TNumberBox* box : {row.x, row.y, row.hardware}) box->setProperty("Tag", r);
        // Glows are made only once, so calling this again rebinds the boxes without stacking new
        // effects.
        if (row.xGlow == nullptr) row.xGlow = makeGlow(row.x);
        if (row.yGlow == nullptr) row.yGlow = makeGlow(row.y);
    }
}

void TSensitivityPage::LoadSkinImages(TImageDataBase& cache) {
    rowsPanel_->assignImage(cache, QStringLiteral("controls"), QStringLiteral("DPISetting-back.png"));
    BSBTNSENSDEFAULTS->assignImages(cache, QStringLiteral("buttons"), QStringLiteral("ButtonAssign-1.png"),
                                    QStringLiteral("ButtonAssign-2.png"), QStringLiteral("ButtonAssign-3.png"));
}

// A Tag outside 0..3, or none at all (toInt then gives 0), still yields a valid index into
// FCPI_NBOX_INFO.
int TSensitivityPage::rowOf(const QObject* box) { return std::clamp(box->property("Tag").toInt(), 0, kRows - 1); }

// --- refreshing from the profile ------------------------------------------------------

void TSensitivityPage::RefreshCpi() {
    RefreshCpiBoxes();
    LoadCpiTrackBars(0);
    // The refresh drops the previous selection: kRefreshRow becomes the selected, highlighted and
    // shown row together.
    selectedCpiRow_ = kRefreshRow;
    HighlightCpiRow(kRefreshRow);
    LoadCpiTrackBars(kRefreshRow);
}

void TSensitivityPage::RefreshCpiBoxes() {
    const auto config = context_.dm.currentProfileInfo().view().configInfo();
    int enabledLevels = 0;
    // Only a flag of exactly 1 counts as enabled; any other value counts as disabled.
    for (std::size_t r = 0; r < kRows; ++r) enabledLevels += config.cpiState(r).enabled() == 1 ? 1 : 0;
    NBCPILEVEL->setValueFromCode(enabledLevels);
    // The enabled levels become the first n rows, whichever rows the
    // profile had enabled.
    for (int r = 0; r < kRows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const CpiRow& row = FCPI_NBOX_INFO[i];
        row.x->setValueFromCode(config.cpiState(i).x());
        row.y->setValueFromCode(config.cpiState(i).y());
        row.hardware->setValueFromCode(config.hwCPIState(i).x());
        // Example: a profile with rows 0 and 2 enabled counts 2, so rows 0 and 1 are enabled and
        // rows 2 and 3 disabled, each keeping its own X and Y values.
        const bool enabled = r + 1 <= enabledLevels;
        row.x->setEnabled(enabled);
        row.y->setEnabled(enabled);
        // These compacted flags go into the profile before the keeper is taken, so the keeper's
        // snapshot includes them and does not undo them.
        config.cpiState(i).setEnabled(enabled ? 1 : 0);
        config.hwCPIState(i).setEnabled(enabled ? 1 : 0);
    }
    // Each box raises its event when its state changes, and its handler
    // writes what the boxes show (a value other than 0 and 1 as 0): the
    // keeper puts the profile's own values back.
    const TProfileKeeper keeper(context_.dm);
    // setChecked raises toggled only when the state actually changes, so a profile that already
    // matches the boxes runs no handler.
    CHKAPPLYSETTINGEACHPROFILE->setChecked(config.applyCPISettingEachProfile() == 1);
    CHKApplyDiffirentXY->setChecked(config.applyDiffirentXY() == 1);
    CHKApplyAccelaration->setChecked(config.applyAccelaration() == 1);
}

void TSensitivityPage::LoadCpiTrackBars(int Row) {
    const auto config = context_.dm.currentProfileInfo().view().configInfo();
    // Row is clamped, so -1 shows row 0 and 7 shows row 3.
    const auto i = static_cast<std::size_t>(std::clamp(Row, 0, kRows - 1));
    // Showing a row is not editing it: the bars' handlers stay out.
    const QSignalBlocker quietX(TrackBarCPIX);
    const QSignalBlocker quietY(TrackBarCPIY);
    // Without the blockers, the bars' handler would copy the bar value into the selected row's box
    // and run the edit handler, which saves the profile and sets SettingsChanged. Inside
    // RefreshCpi the selected row can even differ from Row at this point.
    TrackBarCPIX->setTrackValue(config.cpiState(i).x());
    TrackBarCPIY->setTrackValue(config.cpiState(i).y());
}

void TSensitivityPage::HighlightCpiRow(int Row) {
    for (int r = 0; r < kRows; ++r) {
        const CpiRow& row = FCPI_NBOX_INFO[static_cast<std::size_t>(r)];
        // A Row outside 0..3, such as -1, turns every glow off.
        row.xGlow->setEnabled(r == Row);
        row.yGlow->setEnabled(r == Row);
    }
}

int TSensitivityPage::highlightedRow() const {
    for (int r = 0; r < kRows; ++r)
        if (FCPI_NBOX_INFO[static_cast<std::size_t>(r)].xGlow->isEnabled()) return r;
    return -1;
}

void TSensitivityPage::selectRow(int row) {
    selectedCpiRow_ = std::clamp(row, 0, kRows - 1);
    HighlightCpiRow(selectedCpiRow_);
    LoadCpiTrackBars(selectedCpiRow_);
}

void TSensitivityPage::SetCpiLevelCount(int Count) {
    // Zero or a negative count is ignored, and a count above 4 enables all four rows. Example:
    // Count 2 enables rows 0 and 1 and disables rows 2 and 3, in the boxes and in both CPI states.
    if (Count < 1) return;
    const auto config = context_.dm.currentProfileInfo().view().configInfo();
    for (int r = 0; r < kRows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const bool enabled = Count >= r + 1;
        FCPI_NBOX_INFO[i].x->setEnabled(enabled);
        FCPI_NBOX_INFO[i].y->setEnabled(enabled);
        config.cpiState(i).setEnabled(enabled ? 1 : 0);
        config.hwCPIState(i).setEnabled(enabled ? 1 : 0);
    }
    context_.dm.SaveBackToCurrentProfileInfo();
    context_.state.SettingsChanged = true;
}

// --- the user's edits ---------------------------------------------------------------------

void TSensitivityPage::NBCPILEVELChange() { SetCpiLevelCount(NBCPILEVEL->value()); }

void TSensitivityPage::DOCpiValueChangeEvent(TNumberBox* Sender) {
    // While the context is initializing, nothing is written.
    if (context_.isInitializing()) return;
    const int r = rowOf(Sender);
    const auto i = static_cast<std::size_t>(r);
    // Editing a row selects it, so the bars loaded below and the row the bar handler writes into
    // stay the same.
    selectedCpiRow_ = r;
    // The value is clamped into 0..65535 to fit the 16-bit CPI field.
    const auto value = static_cast<std::uint16_t>(std::clamp(Sender->value(), 0, 65535));
    const auto config = context_.dm.currentProfileInfo().view().configInfo();
    const auto cpi = config.cpiState(i);
    if (config.applyDiffirentXY() != 0) {
        // With different X/Y on, only the axis in the sender's name changes: "X3" sets X and "Y3"
        // sets Y.
        if (Sender->objectName().contains(QLatin1Char('X'))) cpi.setX(value);
        if (Sender->objectName().contains(QLatin1Char('Y'))) cpi.setY(value);
    } else {
        // With it off, either box or either bar sets both axes. Typing 800 into Y3 makes row 2's X
        // and Y both 800.
        cpi.setX(value);
        cpi.setY(value);
    }
    // Both hardware axes get one value, SnapCpiValue of MaxCardinal of the software X and Y, and
    // the hardware row takes the software row's enabled flag.
    const auto hardware = static_cast<std::uint16_t>(SnapCpiValue(MaxCardinal(cpi.x(), cpi.y())));
    config.hwCPIState(i).setX(hardware);
    config.hwCPIState(i).setY(hardware);
    config.hwCPIState(i).setEnabled(cpi.enabled());
    context_.dm.SaveBackToCurrentProfileInfo();
    // The boxes are reloaded from the saved profile, which also reapplies the level compaction;
    // the bars then show the edited row.
    RefreshCpiBoxes();
    LoadCpiTrackBars(r);
    // The edited row is the selected one: it glows as well.
    HighlightCpiRow(r);
    context_.state.SettingsChanged = true;
}

void TSensitivityPage::X1Click(TNumberBox* Sender) { selectRow(rowOf(Sender)); }

void TSensitivityPage::TrackBarCPIXChange(TTrackBar* Sender) {
    // The bar writes into the selected row rather than a row of its own; selectRow and the edit
    // handler keep that row the one the bars show.
    const CpiRow& row = FCPI_NBOX_INFO[static_cast<std::size_t>(selectedCpiRow_)];
    TNumberBox* box = Sender == TrackBarCPIX ? row.x : row.y;
    box->setValueFromCode(Sender->trackValue());
    // The edit handler is called directly rather than through the box's signal, so the box's name
    // decides the axis exactly as a typed edit would.
    DOCpiValueChangeEvent(box);
}

void TSensitivityPage::DOCpiAdvanceItemChangeEvent(QCheckBox* Sender) {
    if (context_.isInitializing()) return;
    const auto config = context_.dm.currentProfileInfo().view().configInfo();
    if (Sender == CHKApplyDiffirentXY) config.setApplyDiffirentXY(CHKApplyDiffirentXY->isChecked() ? 1 : 0);
    // The each-profile flag is rewritten from its hidden box on every call, whichever box changed;
    // the other two flags are written only when they are the sender.
    config.setApplyCPISettingEachProfile(CHKAPPLYSETTINGEACHPROFILE->isChecked() ? 1 : 0);
    if (Sender == CHKApplyAccelaration) {
        const int on = CHKApplyAccelaration->isChecked() ? 1 : 0;
        config.setApplyAccelaration(on);
        context_.state.PointerSettingsBlock.view().setAccelerationLevel(on);
        // A keyword the deferred timer runs nothing for: it only replaces
        // what was pending.
        context_.schedule(QStringLiteral("ACCELARATION"));
    }
    context_.dm.SaveBackToCurrentProfileInfo();
    context_.state.SettingsChanged = true;
}

void TSensitivityPage::BSBTNSENSDEFAULTSClick() {
    // The defaults are written and saved before RefreshCpi because the refresh reads the current
    // profile; the refresh then selects kRefreshRow.
    context_.dm.RestoreToDefaultCPISetting();
    context_.dm.SaveBackToCurrentProfileInfo();
    RefreshCpi();
    // The defaults are an edit like any other: OK and Cancel must see them.
    context_.state.SettingsChanged = true;
}

}  // namespace px
