/*
 * Runs the macro manager: the macros listed on the left, the actions of the selected macro on the
 * right, recording through a TKeyTrap, and options for delays and loops. Edits go through a
 * TkoMacroClass, which holds every macro and gives an editor (CurrentMacroAction) for the current
 * one. After each change, ShowMacroActions rebuilds the action rows and FRows from that editor.
 * While recording, rows are added live as the trap reports keys, and the stop event converts the
 * recording into the macro. OK writes every macro to the files first and closes only if that
 * works; only then does ShowMacroManager copy the edited list back.
 */
#include "tuner/dialogs/macro_manager.h"

#include "assets/skin/skin_palette.h"
#include "core/services/ko_language.h"
#include "core/services/start_notices.h"
#include "tuner/dialogs/key_capture_frame.h"
#include "tuner/dialogs/macro_list_rows.h"
#include "tuner/dialogs/new_macro_dialog.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/image_view.h"
#include "tuner/macro/macro_class.h"
#include "tuner/menu/ko_menu_ex.h"
#include "tuner/widgets/message_dialog.h"
#include "tuner/widgets/window_placement.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace px {

namespace {

// The rules of this form beside those every skinned dialog shares.
QString ownStyle() {
    const skin::Palette& c = skin::palette();
    return QStringLiteral(
               "QLabel { font-size: 13px; }"
               "QLabel[role=\"section\"] { font-size: 14px; font-weight: bold; }"
               "QLabel[role=\"head\"] { color: %2; font-size: 12px; }"
               "QLabel#LabelReachedMax { color: #e05050; font-weight: bold; }"
               "QListWidget { background: %3; color: %1; border: 1px solid %4; border-radius: 3px; font-size: 13px;"
               " outline: none; }"
               "QListWidget:disabled { color: %2; }"
               "QSpinBox { background: %3; color: %1; border: 1px solid %4; border-radius: 3px; padding: 1px 4px;"
               " font-size: 13px; selection-background-color: %5; selection-color: %6; }"
               "QSpinBox:disabled { color: %2; }"
               "QScrollBar:vertical { background: %3; width: 10px; }"
               "QScrollBar::handle:vertical { background: %4; border-radius: 4px; min-height: 20px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
        .arg(c.text.name(), c.textDim.name(), c.deep.name(), c.line.name(), c.accent.name(), c.onAccent.name());
}

// The text is translated here, so callers pass English. The role property picks the section or
// head rule of ownStyle.
QLabel* makeLabel(QWidget* parent, const char* text, const QRect& geometry, const char* role = nullptr) {
    auto* label = new QLabel(TranslateText(QString::fromLatin1(text)), parent);
    label->setGeometry(geometry);
    if (role != nullptr) label->setProperty("role", QString::fromLatin1(role));
    return label;
}

ImageButton* makeButton(QWidget* parent, const char* name, const QRect& geometry, const QString& text = QString()) {
    auto* button = new ImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setText(text);
    // The buttons take no focus, so Space or Enter cannot press them from the keyboard.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QSpinBox* makeNumberBox(QWidget* parent, const char* name, const QRect& geometry, int low, int high, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setRange(low, high);
    box->setValue(value);
    // The spin box shows no arrows. CorrectToNearestValue turns an out-of-range entry into the
    // nearest bound when editing ends.
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return box;
}

}  // namespace

TFrmMacro::TFrmMacro(QWidget* parent)
    : SkinnedDialog(QStringLiteral("FrmMacro"), QSize(kWidth, kHeight), 0, parent),
      FMacroClass(std::make_unique<TkoMacroClass>()) {
    setFormStyle(18, ownStyle());
    // A missing hook library is told through the message dialog; the manager
    // then works without recording.
    routeKeyTrapMessages();
    // The trap is held by unique_ptr so that the destructor can still reach it and stop a running
    // recording.
    KeyTrap1 = std::make_unique<TKeyTrap>();
    // The widgets must exist before FormCreate assigns their pictures and before connectHandlers
    // wires them.
    buildForm();
    FormCreate();
    connectHandlers();
}

TFrmMacro::~TFrmMacro() {
    // A window that goes while recording gives the keyboard back first.
    KeyTrap1->OnStopRecordKeyboardMacroKey = nullptr;
    if (FRecording) KeyTrap1->StopRecordKeyboardMacroKeyEx();
}

void TFrmMacro::buildForm() {
    ImageBack = new ImageView(this);
    setBackground(ImageBack);

    LabelTitle = addTitle(TranslateText(QStringLiteral("Macro Manager")), QRect(20, 8, 400, 30), Qt::AlignLeft | Qt::AlignVCenter);
    BtnMin = makeButton(this, "BtnMin", QRect(681, 10, 26, 26));
    BtnClose = makeButton(this, "BtnClose", QRect(713, 10, 26, 26));

    // The macro list.
    makeLabel(this, "Macro Name:", QRect(28, 70, 206, 22), "section");
    ListBoxMacroList = new QListWidget(this);
    ListBoxMacroList->setObjectName(QStringLiteral("ListBoxMacroList"));
    ListBoxMacroList->setGeometry(28, 96, 206, 330);
    // This delegate paints each name and adds the error mark from kRowErrorRole.
    ListBoxMacroList->setItemDelegate(new MacroRowDelegate(ListBoxMacroList));
    ListBoxMacroList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ListBoxMacroList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxMacroList->setMouseTracking(true);
    // These scroll buttons get pictures drawn in FormCreate rather than loaded from files.
    IMGMACROLISTSCROLLUP = makeButton(this, "IMGMACROLISTSCROLLUP", QRect(28, 434, 100, 18));
    IMGMACROLISTSCROLLDOWN = makeButton(this, "IMGMACROLISTSCROLLDOWN", QRect(134, 434, 100, 18));
    BSBTNNEWMACRO = makeButton(this, "BSBTNNEWMACRO", QRect(28, 484, 98, 30), TranslateText(QStringLiteral("New")));
    BSBTNDELETEMACRO =
        makeButton(this, "BSBTNDELETEMACRO", QRect(136, 484, 98, 30), TranslateText(QStringLiteral("Delete")));
    // Delete stays off until ListBoxMacroListChange sees a chosen row.
    BSBTNDELETEMACRO->setEnabled(false);

    // The action editor.
    makeLabel(this, "Macro Action Editor:", QRect(274, 70, 451, 22), "section");
    makeLabel(this, "Status", QRect(276, 96, 70, 20), "head");
    makeLabel(this, "Button", QRect(330, 96, 90, 20), "head");
    makeLabel(this, "Elapsed time (ms)", QRect(274 + ActionRowDelegate::kDelayColumn, 96, 220, 20), "head");
    ListBoxMacroKey = new QListWidget(this);
    ListBoxMacroKey->setObjectName(QStringLiteral("ListBoxMacroKey"));
    ListBoxMacroKey->setGeometry(274, 118, 451, 306);
    ListBoxMacroKey->setItemDelegate(new ActionRowDelegate(ListBoxMacroKey));
    ListBoxMacroKey->setUniformItemSizes(true);
    ListBoxMacroKey->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter on the viewport catches right clicks for the action tools menu.
    ListBoxMacroKey->viewport()->installEventFilter(this);
    // The box takes any number as typed; storing keeps it within 10 .. 65535.
    TextEditDelay = makeNumberBox(ListBoxMacroKey->viewport(), "TextEditDelay", QRect(0, 0, 90, kActionRowHeight), 0,
                                  9999999, kMinimumDelayMs);
    TextEditDelay->setFrame(false);
    TextEditDelay->hide();
    // The box is filtered so that releasing Enter commits the value and losing focus hides it.
    TextEditDelay->installEventFilter(this);

    BtnMacroStart = makeButton(this, "BtnMacroStart", QRect(274, 432, 40, 40));
    BtnMacroStop = makeButton(this, "BtnMacroStop", QRect(322, 432, 40, 40));
    // Both buttons are checkable, so they show pressed together while recording.
    BtnMacroStart->setCheckable(true);
    BtnMacroStop->setCheckable(true);
    // Stop can be used only while a recording runs.
    BtnMacroStop->setEnabled(false);
    makeLabel(this, "Total Elapsed Time", QRect(378, 434, 160, 18));
    LabelAllDelayTime = makeLabel(this, "0", QRect(540, 434, 80, 18));
    LabelAllDelayTime->setObjectName(QStringLiteral("LabelAllDelayTime"));
    LabelAllDelayTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    makeLabel(this, "ms", QRect(626, 434, 90, 18));
    makeLabel(this, "Total Actions", QRect(378, 456, 160, 18));
    lableTotalActions = makeLabel(this, "0", QRect(540, 456, 80, 18));
    lableTotalActions->setObjectName(QStringLiteral("lableTotalActions"));
    lableTotalActions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    makeLabel(this, "Entries", QRect(626, 456, 90, 18));
    // The red dot and "Reached Max" show once the live list reaches kMaxRecordedActions rows.
    LayoutActionsFull = new QWidget(this);
    LayoutActionsFull->setObjectName(QStringLiteral("LayoutActionsFull"));
    LayoutActionsFull->setGeometry(378, 486, 240, 22);
    auto* dot = new QLabel(LayoutActionsFull);
    dot->setGeometry(0, 5, 12, 12);
    dot->setStyleSheet(QStringLiteral("background: #e05050; border-radius: 6px;"));
    auto* full = makeLabel(LayoutActionsFull, "Reached Max", QRect(18, 0, 220, 22));
    full->setObjectName(QStringLiteral("LabelReachedMax"));
    LayoutActionsFull->hide();

    // Options.
    makeLabel(this, "Option:", QRect(28, 552, 70, 20), "section");
    BtnAutoDelay = makeButton(this, "BtnAutoDelay", QRect(100, 553, 18, 18));
    makeLabel(this, "Record delays between action", QRect(124, 552, 250, 20));
    BtnCustomDelay = makeButton(this, "BtnCustomDelay", QRect(384, 553, 18, 18));
    makeLabel(this, "Insert default delay", QRect(408, 552, 170, 20));
    NumBoxDelay = makeNumberBox(this, "NumBoxDelay", QRect(582, 550, 80, 24), kMinimumDelayMs, kMaximumDelayMs, 10);
    makeLabel(this, "ms", QRect(668, 552, 60, 20));
    BtnMacroLoop = makeButton(this, "BtnMacroLoop", QRect(100, 580, 18, 18));
    // The range starts at 0 so that 0 can stand for no loop; ShowMacroActions and
    // BtnMacroLoopMouseUp set 0 when the loop option is off.
    BoxMacroLoop = makeNumberBox(this, "BoxMacroLoop", QRect(124, 577, 70, 24), 0, 255, 1);
    makeLabel(this, "Number of loops(1-255)", QRect(202, 579, 300, 20));
    for (ImageButton* b : {BtnAutoDelay, BtnCustomDelay, BtnMacroLoop}) b->setCheckable(true);
    // Recording delays is on by default. Custom delay and loop start off, so their boxes start
    // disabled.
    BtnAutoDelay->setChecked(true);
    NumBoxDelay->setEnabled(false);
    BoxMacroLoop->setEnabled(false);

    BTNOK = makeButton(this, "BTNOK", QRect(545, 618, 92, 30), TranslateText(QStringLiteral("OK")));
    BTNCANCEL = makeButton(this, "BTNCANCEL", QRect(645, 618, 92, 30), TranslateText(QStringLiteral("CANCEL")));

    // The action tools menu: items of 400 x 30 with white text, in the
    // order of their ids (1 to 7).
    koMenuMacroList = new TkoMenuEx(this);
    koMenuMacroList->setObjectName(QStringLiteral("koMenuMacroList"));
    koMenuMacroList->UseCustomMenuParams = true;
    koMenuMacroList->Parameters.BGFill = QBrush(skin::palette().panel);
    koMenuMacroList->Parameters.BGMargins = QMargins(4, 4, 4, 4);
    koMenuMacroList->Parameters.ItemNormalFill = QBrush(Qt::NoBrush);
    koMenuMacroList->Parameters.ItemOverFill = QBrush(Qt::NoBrush);
    koMenuMacroList->Parameters.ItemDownFill = QBrush(Qt::NoBrush);
    koMenuMacroList->Parameters.ItemFontFill = QBrush(Qt::white);
    koMenuMacroList->Parameters.ItemHeight = 30;
    koMenuMacroList->Parameters.CustomWidth = 400;
    koMenuMacroList->Parameters.ItemShowCheck = false;
    koMenuMacroList->Parameters.MenuShowSelectedCheckMark = false;
    // Adding or reordering a caption here changes the ids that koMenuMacroListItemsClick switches
    // on.
    for (const char* caption : {"Insert Actions", "Delete Action", "Move Action Up", "Move Action Down", "Copy Action",
                                "Cut Action", "Paste Action"})
        koMenuMacroList->Items.Add()->Caption = QString::fromLatin1(caption);
}

void TFrmMacro::FormCreate() {
    TImageDataBase& cache = ImageDataBase();
    const QString dialog = QStringLiteral("dialog");
    const QString base;
    ImageBack->assignImage(cache, dialog, QStringLiteral("macrodialog.png"));
    BtnClose->assignImages(cache, dialog, QStringLiteral("close-1.png"), QStringLiteral("close-2.png"),
                           QStringLiteral("close-3.png"));
    BtnMin->assignImages(cache, base, QStringLiteral("min-1.png"), QStringLiteral("min-2.png"), QStringLiteral("min-3.png"));
    for (ImageButton* b : {BTNOK, BTNCANCEL, BSBTNNEWMACRO, BSBTNDELETEMACRO})
        b->assignImages(cache, dialog, QStringLiteral("DLG-OK-1.png"), QStringLiteral("DLG-OK-2.png"),
                        QStringLiteral("DLG-OK-3.png"));
    BtnMacroStart->assignImages(cache, dialog, QStringLiteral("startrecord-1.png"), QStringLiteral("startrecord-2.png"),
                                QStringLiteral("startrecord-2.png"));
    BtnMacroStop->assignImages(cache, dialog, QStringLiteral("stoprecord-1.png"), QStringLiteral("stoprecord-2.png"),
                               QStringLiteral("stoprecord-2.png"));
    for (ImageButton* b : {BtnAutoDelay, BtnCustomDelay, BtnMacroLoop})
        b->assignImages(cache, base, QStringLiteral("radio-unchecked.png"), QStringLiteral("radio-unchecked.png"),
                        QStringLiteral("radio-checked.png"));
    // The hot and down pictures share the highlighted arrow.
    for (auto [button, up] : {std::pair{IMGMACROLISTSCROLLUP, true}, std::pair{IMGMACROLISTSCROLLDOWN, false}}) {
        button->normalImage() = scrollArrowPixmap(up, false);
        button->hotImage() = scrollArrowPixmap(up, true);
        button->downImage() = scrollArrowPixmap(up, true);
    }
}

void TFrmMacro::connectHandlers() {
    connect(BTNOK, &QAbstractButton::clicked, this, [this] { BtnOKClick(); });
    connect(BTNCANCEL, &QAbstractButton::clicked, this, [this] { BtnCancelClick(); });
    connect(BtnClose, &QAbstractButton::clicked, this, [this] { BtnCloseClick(); });
    connect(BtnMin, &QAbstractButton::clicked, this, [this] { BtnMinClick(); });
    connect(BSBTNNEWMACRO, &QAbstractButton::clicked, this, [this] { BSBTNNEWMACROClick(); });
    connect(BSBTNDELETEMACRO, &QAbstractButton::clicked, this, [this] { BSBTNDELETEMACROClick(); });
    // Start and Stop share one handler and are told apart by tag 0 and tag 1.
    connect(BtnMacroStart, &QAbstractButton::clicked, this, [this] { BtnMacroStopClick(0); });
    connect(BtnMacroStop, &QAbstractButton::clicked, this, [this] { BtnMacroStopClick(1); });
    connect(BtnAutoDelay, &QAbstractButton::clicked, this, [this] { BtnAutoDelayClick(); });
    connect(BtnCustomDelay, &QAbstractButton::clicked, this, [this] { BtnCustomDelayMouseUp(); });
    connect(BtnMacroLoop, &QAbstractButton::clicked, this, [this] { BtnMacroLoopMouseUp(); });
    // Every change to the loop box stores the loop count into the current macro at once.
    connect(BoxMacroLoop, &QSpinBox::valueChanged, this, [this] { StoreLoopValue(); });
    connect(IMGMACROLISTSCROLLUP, &QAbstractButton::clicked, this, [this] { scrollMacroList(-1); });
    connect(IMGMACROLISTSCROLLDOWN, &QAbstractButton::clicked, this, [this] { scrollMacroList(1); });
    connect(ListBoxMacroList, &QListWidget::currentRowChanged, this, [this](int row) { ListBoxMacroListChange(row); });
    connect(ListBoxMacroList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListBoxMacroListClick(item); });
    connect(ListBoxMacroKey, &QListWidget::currentRowChanged, this, [this](int row) { ListBoxMacroKeyChange(row); });
    connect(ListBoxMacroKey, &QListWidget::itemDoubleClicked, this, [this] { ListBoxMacroKeyDblClick(); });

    // Only the key, state, total time and key text are passed on; the rest of the event is
    // dropped.
    KeyTrap1->OnRecordKeyboardMacroKeyEx = [this](int, int key, int state, int, double, std::uint32_t totalTime,
                                                 const QString& keyString, const QString&, const TMacroKeyList&) {
        KeyTrap1RecordKeyboardMacroKeyEx(key, state, totalTime, keyString);
    };
    KeyTrap1->OnStopRecordKeyboardMacroKey = [this](const TMacroKeyList& list) { KeyTrap1StopRecordKeyboardMacroKey(list); };
    koMenuMacroList->OnItemsClick = [this](TkoMenuItemEx*, const QString&, quint32 id, void*, int) {
        koMenuMacroListItemsClick(static_cast<int>(id));
    };
}

void TFrmMacro::setMacros(MacroKeyInfoListView<const std::uint8_t> list, int currentMacro, const QString& macroPath) {
    // The macro class gets the list and the current index; FMacroPath is where OK later writes the
    // files.
    FMacroClass->SetMacroKeyInfoList(list);
    FMacroClass->setMacroListIndex(currentMacro);
    FMacroPath = macroPath;
    FGivenList = std::make_unique<TMACROKEYINFOLIST>();
    // All bytes of the view are copied into raw, so the view must be no longer than raw.
    // BtnOKClick starts its list from this copy.
    std::ranges::copy(list.bytes(), FGivenList->raw.begin());
    // Resetting FEditedList means nothing counts as saved until OK writes every file.
    FEditedList.reset();
    FillMacroList();
}

// --- the macro list ----------------------------------------------------------

void TFrmMacro::FillMacroList() {
    {
        // FFilling mutes the change handlers while clear fires its row changes.
        const QScopedValueRollback<bool> filling(FFilling, true);
        ListBoxMacroList->clear();
    }
    // The list stays disabled when there are no macros, and Delete stays off until a row is
    // chosen.
    ListBoxMacroList->setEnabled(false);
    BSBTNDELETEMACRO->setEnabled(false);
    // With no macros, the action side is emptied and both totals go back to 0.
    if (FMacroClass->IsEmpty()) {
        ListBoxMacroKey->clear();
        FRows.clear();
        LabelAllDelayTime->setText(QStringLiteral("0"));
        showActionCount();
        return;
    }
    ListBoxMacroList->setEnabled(true);
    {
        const QScopedValueRollback<bool> filling(FFilling, true);
        for (int i = 0; i < FMacroClass->MacroListCount(); ++i)
            ListBoxMacroList->addItem(FMacroClass->macroAt(i)->view().szMacroName());
    }
    ListBoxMacroList->setFocus();
    // The list has no selection now, so this runs the selection handling:
    // the macro becomes current with a fresh editor and its actions show.
    ListBoxMacroList->setCurrentRow(FMacroClass->MacroListIndex());
    if (FMacroClass->MacroListIndex() >= 0) ShowMacroActions();
    // The marks are refreshed last, once the items exist.
    RefreshErrorIcon();
}

void TFrmMacro::RefreshErrorIcon() {
    // The loop is bounded by both counts, so it never indexes past either the list or the macro
    // class.
    for (int i = 0; i < ListBoxMacroList->count() && i < FMacroClass->MacroListCount(); ++i)
        ListBoxMacroList->item(i)->setData(kRowErrorRole, FMacroClass->macroAt(i)->view().haveErrors() >= 1);
}

void TFrmMacro::ListBoxMacroListChange(int row) {
    // Row changes are ignored while code refills the list.
    if (FFilling) return;
    if (row < 0 || ListBoxMacroList->count() == 0) {
        BSBTNDELETEMACRO->setEnabled(false);
        return;
    }
    // Delete stays off during recording even when a row is chosen.
    BSBTNDELETEMACRO->setEnabled(!FRecording);
    // Setting the index makes this macro current, and CurrentMacroAction then gives its editor.
    FMacroClass->setMacroListIndex(row);
    if (FMacroClass->CurrentMacroAction() != nullptr) ShowMacroActions();
}

void TFrmMacro::ListBoxMacroListClick(QListWidgetItem* item) {
    const int row = ListBoxMacroList->row(item);
    // Only a click on the row that is already current reloads it, clearing the action list and
    // showing its actions afresh. A click that changes the row is handled by the row-change
    // handler.
    if (row < 0 || row != ListBoxMacroList->currentRow()) return;
    ListBoxMacroKey->clear();
    FMacroClass->setMacroListIndex(row);
    ShowMacroActions();
}

void TFrmMacro::scrollMacroList(int direction) {
    if (ListBoxMacroList->count() == 0) return;
    QScrollBar* bar = ListBoxMacroList->verticalScrollBar();
    // Each click scrolls by row 0's height, which is 24 from MacroRowDelegate. The scroll bar
    // clamps the value at either end.
    bar->setValue(bar->value() + direction * ListBoxMacroList->sizeHintForRow(0));
}

int TFrmMacro::selectedMacroRow() const {
    const QList<QListWidgetItem*> selected = ListBoxMacroList->selectedItems();
    // Returns -1 when nothing is selected; the selection is read rather than the current row.
    return selected.isEmpty() ? -1 : ListBoxMacroList->row(selected.front());
}

// --- the actions ----------------------------------------------------------------

void TFrmMacro::ShowMacroActions(bool keepOptions) {
    TkoActionsClass* editor = FMacroClass->CurrentMacroAction();
    if (editor == nullptr) return;
    // The macro list is disabled while the rows are rebuilt; it is enabled again below unless
    // recording.
    ListBoxMacroList->setEnabled(false);
    TextEditDelay->hide();
    // The record is a copy taken from the editor, and the rows are built from it.
    const TMACROKEYINFO macro = editor->macroKeyInfo();
    const auto v = macro.view();
    {
        const QSignalBlocker block(BoxMacroLoop);  // set from code: no change event
        const bool loops = v.nLoopCount() > 0;
        // A loop count of 0 means no loop: the box shows 0, the option is off and the box is
        // disabled.
        BoxMacroLoop->setValue(loops ? v.nLoopCount() : 0);
        BtnMacroLoop->setChecked(loops);
        BoxMacroLoop->setEnabled(loops && !FRecording);
    }
    // FRows maps each list row to its action position, and the handlers index it by row number, so
    // it must match the list item for item.
    FRows = MacroActionRows(v);
    {
        const QScopedValueRollback<bool> filling(FFilling, true);
        ListBoxMacroKey->clear();
        for (const MacroActionRow& row : FRows) ListBoxMacroKey->addItem(makeActionItem(row.kind, row.text, row.action));
    }
    ListBoxMacroList->setEnabled(!FRecording);
    // keepOptions keeps the user's delay option after a recording stops or a delay is edited.
    // Otherwise the option comes from the macro's stored flag.
    if (!keepOptions) BtnAutoDelay->setChecked(v.nAutoAddDelay() == 1);
    // This is the row that shows the editor's current action. FInsertRow falls back to 0 when the
    // row is negative.
    const int row = rowOfAction(FRows, editor->ActionIndex());
    {
        const QScopedValueRollback<bool> filling(FFilling, true);
        // The row is set without running the change handler, so the editor's action index is not
        // written back from the row.
        ListBoxMacroKey->setCurrentRow(row);
    }
    FInsertRow = std::max(row, 0);
    LabelAllDelayTime->setText(QString::number(editor->TotalDelay()));
    showActionCount();
}

// "Total Actions" counts the rows the action list shows, whenever they change.
void TFrmMacro::showActionCount() { lableTotalActions->setText(QString::number(ListBoxMacroKey->count())); }

int TFrmMacro::selectedActionRow() const {
    const QList<QListWidgetItem*> selected = ListBoxMacroKey->selectedItems();
    return selected.isEmpty() ? -1 : ListBoxMacroKey->row(selected.front());
}

void TFrmMacro::ListBoxMacroKeyChange(int row) {
    if (FFilling || row < 0) return;
    // FInsertRow follows the chosen row even during recording, because insert recording places
    // live rows after it.
    FInsertRow = row;
    if (FRecording) return;  // live rows are only a view
    // The editor's action index becomes the chosen row's action, but only for rows inside FRows.
    if (TkoActionsClass* editor = FMacroClass->CurrentMacroAction(); editor != nullptr && row < static_cast<int>(FRows.size()))
        editor->setActionIndex(FRows[static_cast<std::size_t>(row)].action);
}

void TFrmMacro::koMenuMacroListItemsClick(int itemId) {
    TkoActionsClass* editor = FMacroClass->CurrentMacroAction();
    // The menu is ignored while recording. It acts on the editor's current action, which the
    // row-change handler sets.
    if (editor == nullptr || FRecording) return;
    const int at = editor->ActionIndex();
    switch (itemId) {
        case kInsertActions: StartInsertRecording(); break;
        case kDeleteAction: editor->DeleteAction(at); break;
        case kMoveActionUp: editor->MoveUpAction(at); break;
        case kMoveActionDown: editor->MoveDownAction(at); break;
        case kCopyAction: editor->CopyAction(at); break;
        case kCutAction: editor->CutAction(at); break;
        case kPasteAction: editor->PasteAction(at); break;
        // An unknown id changes nothing and skips the rebuild.
        default: return;
    }
    // The editor is looked up again after the edit and checked for null before use.
    editor = FMacroClass->CurrentMacroAction();
    if (editor == nullptr) return;
    // The errors are checked again so that the macro's mark, refreshed below, follows the edit.
    editor->CheckErrors();
    ShowMacroActions();
    RefreshErrorIcon();
}

// --- editing a delay -------------------------------------------------------------

void TFrmMacro::ListBoxMacroKeyDblClick() {
    const int row = selectedActionRow();
    if (FRecording || row < 0 || row >= static_cast<int>(FRows.size())) return;
    // Only delay rows open the delay editor.
    if (FRows[static_cast<std::size_t>(row)].kind != MacroRowKind::Delay) return;
    TkoActionsClass* editor = FMacroClass->CurrentMacroAction();
    if (editor == nullptr) return;
    const QRect at = ListBoxMacroKey->visualItemRect(ListBoxMacroKey->item(row));
    // The box sits over the row's delay column, 4 pixels left of where the delegate draws the
    // text. It is 90 pixels wide and as high as the row.
    TextEditDelay->setGeometry(at.left() + ActionRowDelegate::kDelayColumn - 4, at.top(), 90, at.height());
    TextEditDelay->setValue(editor->GetDelayValue(FRows[static_cast<std::size_t>(row)].action));
    TextEditDelay->show();
    TextEditDelay->setFocus();
    TextEditDelay->selectAll();
    // Cleared here so that only an Enter pressed inside the box commits the value on its release.
    FDelayEditEnterDown = false;
}

void TFrmMacro::TextEditDelayKeyUp() {
    const int row = selectedActionRow();
    TkoActionsClass* editor = FMacroClass->CurrentMacroAction();
    if (TextEditDelay->isHidden() || editor == nullptr || row < 0 || row >= static_cast<int>(FRows.size())) return;
    // What was typed, kept within the delay's range.
    bool typed = false;
    // For example, 5 is stored as 10 and 70000 as 65535. Text that is not a number falls back to
    // the box's value, clamped the same way.
    const qlonglong value = TextEditDelay->cleanText().toLongLong(&typed);
    const int delay = static_cast<int>(std::clamp<qlonglong>(typed ? value : TextEditDelay->value(), kMinimumDelayMs,
                                                             kMaximumDelayMs));
    editor->SetDelayValue(FRows[static_cast<std::size_t>(row)].action, delay);
    TextEditDelay->hide();
    // Passing true keeps the delay option as the user set it.
    ShowMacroActions(true);
    ListBoxMacroKey->setFocus();
}

// Losing focus drops the edit without storing it.
void TFrmMacro::TextEditDelayKillFocus() { TextEditDelay->hide(); }

// --- recording ---------------------------------------------------------------------

void TFrmMacro::BtnMacroStopClick(int tag) {
    // Without a selected macro, both buttons are unchecked again, undoing the click's own toggle.
    if (selectedMacroRow() < 0 || FMacroClass->IsEmpty()) {
        BtnMacroStart->setChecked(false);
        BtnMacroStop->setChecked(false);
        return;
    }
    LayoutActionsFull->hide();
    // Tag 0 is Start. It records in replace mode: the list is cleared and live rows are placed
    // from the top.
    if (tag == 0) {
        if (FRecording) return;
        FRecordMode = RecordMode::Replace;
        ListBoxMacroKey->clear();
        FReplaceRow = 0;
        KeyTrap1->RecordKeyboardMacroKeyEx();
        // Disables every image button except Stop, as well as both lists and the number boxes.
        SetRecordingControls(false);
        BtnMacroStart->setChecked(true);
        BtnMacroStop->setChecked(true);
        FRecording = true;
        BtnMacroStop->setEnabled(true);
        showActionCount();
        return;
    }
    // Tag 1 is Stop, which does nothing when no recording runs.
    if (!FRecording) return;
    BtnMacroStart->setChecked(false);
    BtnMacroStop->setChecked(false);
    FReplaceRow = 0;
    FInsertRow = 0;
    // Stopping raises the stop event, which converts the recording. The
    // flag still says "recording" meanwhile, so nothing edits the list.
    KeyTrap1->StopRecordKeyboardMacroKeyEx();
    // The flag is cleared only after the stop event has converted the recording.
    FRecording = false;
    SetRecordingControls(true);
    BtnMacroStop->setEnabled(false);
    // The rows are rebuilt from the converted macro, keeping the user's delay option.
    if (FMacroClass->CurrentMacroAction() != nullptr) ShowMacroActions(true);
}

void TFrmMacro::StartInsertRecording() {
    // A selected action is required, because the recording goes in after it.
    if (FRecording || selectedActionRow() < 0 || FMacroClass->CurrentMacroAction() == nullptr) return;
    // In insert mode the list is not cleared; live rows go after FInsertRow.
    FRecordMode = RecordMode::InsertAfter;
    LayoutActionsFull->hide();
    BtnMacroStart->setChecked(true);
    BtnMacroStop->setChecked(true);
    KeyTrap1->RecordKeyboardMacroKeyEx();
    SetRecordingControls(false);
    FRecording = true;
    BtnMacroStop->setEnabled(true);
    showActionCount();
}

void TFrmMacro::stopRecordingIfRunning() {
    // OK, CANCEL and Close all use this, so a running recording is converted before they act.
    if (FRecording) BtnMacroStopClick(1);
}

void TFrmMacro::SetRecordingControls(bool enable) {
    for (ImageButton* button : findChildren<ImageButton*>())
        if (button->objectName().compare(QStringLiteral("BtnMacroStop"), Qt::CaseInsensitive) != 0) button->setEnabled(enable);
    ListBoxMacroKey->setEnabled(enable);
    ListBoxMacroList->setEnabled(enable);
    // The number boxes follow their option buttons again afterwards.
    NumBoxDelay->setEnabled(enable && BtnCustomDelay->isChecked());
    BoxMacroLoop->setEnabled(enable && BtnMacroLoop->isChecked());
    // Delete comes back only when a macro is selected.
    if (enable) BSBTNDELETEMACRO->setEnabled(selectedMacroRow() >= 0);
}

void TFrmMacro::addLiveRow(MacroRowKind kind, const QString& text) {
    QListWidgetItem* item = makeActionItem(kind, text, -1);
    // In replace mode, rows go in order from the top. In insert mode, each row goes after
    // FInsertRow, which then moves to that row, so a run of rows keeps its order; with FInsertRow
    // at 3, the rows land at 4, 5 and 6. Both modes clamp to the end of the list.
    if (FRecordMode == RecordMode::Replace) {
        ListBoxMacroKey->insertItem(std::min(FReplaceRow, ListBoxMacroKey->count()), item);
        ++FReplaceRow;
    } else {
        const int at = std::min(FInsertRow + 1, ListBoxMacroKey->count());
        ListBoxMacroKey->insertItem(at, item);
        FInsertRow = at;
    }
    ListBoxMacroKey->scrollToItem(item);
}

void TFrmMacro::KeyTrap1RecordKeyboardMacroKeyEx(int, int state, std::uint32_t totalTime, const QString& macroKeyString) {
    if (!FRecording) return;
    LayoutActionsFull->hide();
    // Once kMaxRecordedActions rows exist, the key is dropped and the full notice shows.
    if (ListBoxMacroKey->count() >= kMaxRecordedActions) {
        LayoutActionsFull->show();
        return;
    }
    const bool custom = BtnCustomDelay->isChecked();
    // A delay row goes before a key only when the delay option is on, after the first row, and for
    // gaps under 10000 ms. A zero gap gets a delay row only with a custom delay, whose value then
    // replaces the measured time. For example, auto delay with a 250 ms gap gives "250", and a
    // custom delay of 40 gives "40".
    if (BtnAutoDelay->isChecked() && ListBoxMacroKey->count() >= 1 && totalTime < 10000 && (totalTime > 0 || custom))
        addLiveRow(MacroRowKind::Delay, QString::number(custom ? NumBoxDelay->value() : static_cast<int>(totalTime)));
    // State 0 is a release; any other state is a press.
    addLiveRow(state == 0 ? MacroRowKind::KeyUp : MacroRowKind::KeyDown,
               QLatin1Char(' ') + TranslateText(macroKeyString));
    showActionCount();
}

MacroRecordingOptions TFrmMacro::recordingOptions() const {
    // These are the options passed to ConvertRecording, read from the controls at the moment the
    // recording stops.
    MacroRecordingOptions o;
    o.autoDelay = BtnAutoDelay->isChecked();
    o.customDelay = BtnCustomDelay->isChecked();
    o.customDelayMs = NumBoxDelay->value();
    o.loop = BtnMacroLoop->isChecked();
    o.loopValue = BoxMacroLoop->value();
    return o;
}

void TFrmMacro::KeyTrap1StopRecordKeyboardMacroKey(const TMacroKeyList& recorded) {
    TkoActionsClass* editor = FMacroClass->CurrentMacroAction();
    if (editor == nullptr) return;
    TMACROKEYINFO current;
    // The current macro as stored is the base the conversion builds on.
    FMacroClass->CurrentMacroKeyInfo(current);
    const TMACROKEYINFO converted = ConvertRecording(current, recorded, recordingOptions());
    // Replace swaps in the whole record; insert adds the converted actions after the editor's
    // current action.
    if (FRecordMode == RecordMode::Replace) FMacroClass->CurrentMacroAction()->SetMacroKeyInfo(converted);
    else FMacroClass->InsertMacroAfter(converted, editor->ActionIndex());
    if (TkoActionsClass* now = FMacroClass->CurrentMacroAction()) now->CheckErrors();
    ShowMacroActions(true);
    RefreshErrorIcon();
}

// --- options -------------------------------------------------------------------------

void TFrmMacro::BtnAutoDelayClick() {
    // Turning auto delay off also turns custom delay off and disables its box. Turning it on
    // changes nothing else.
    if (BtnAutoDelay->isChecked()) return;
    BtnCustomDelay->setChecked(false);
    NumBoxDelay->setEnabled(false);
}

void TFrmMacro::BtnCustomDelayMouseUp() {
    NumBoxDelay->setEnabled(BtnCustomDelay->isChecked());
    // A custom delay is used only when delays are recorded, so checking it also checks auto delay.
    if (BtnCustomDelay->isChecked()) BtnAutoDelay->setChecked(true);
}

void TFrmMacro::BtnMacroLoopMouseUp() {
    const bool loops = BtnMacroLoop->isChecked();
    BoxMacroLoop->setEnabled(loops);
    {
        const QSignalBlocker block(BoxMacroLoop);
        // Loop on starts at 1 and loop off stores 0. The blocker keeps the box's change signal
        // from storing the value too, so StoreLoopValue runs once, below.
        BoxMacroLoop->setValue(loops ? 1 : 0);
    }
    StoreLoopValue();
}

void TFrmMacro::StoreLoopValue() {
    const int current = FMacroClass->MacroListIndex();
    if (current < 0) return;
    // With the option off, 0 is stored whatever the box shows.
    FMacroClass->SetMacroLoopValue(current, BtnMacroLoop->isChecked() ? BoxMacroLoop->value() : 0);
    // The new editor points at the action the list shows as selected.
    const int row = selectedActionRow();
    if (TkoActionsClass* editor = FMacroClass->CurrentMacroAction(); editor != nullptr && row >= 0 &&
                                                                      row < static_cast<int>(FRows.size()))
        editor->setActionIndex(FRows[static_cast<std::size_t>(row)].action);
}

// --- new and delete ---------------------------------------------------------------------

void TFrmMacro::BSBTNNEWMACROClick() {
    if (FRecording) return;
    // At the class's limit, a warning shows and nothing is created.
    if (FMacroClass->IsFull()) {
        ShowMessageDialog(QStringLiteral("Warning"), QStringLiteral("You can create macros shall not exceed 20 ."), QString());
        return;
    }
    QString name;
    // Cancel or an empty name creates nothing.
    if (ShowCreateMacro(name, FMacroPath) != TFrmCreat::kResultOK || name.isEmpty()) return;
    // A name already in the list selects that macro instead of creating a second one.
    for (int i = 0; i < ListBoxMacroList->count(); ++i) {
        if (ListBoxMacroList->item(i)->text() == name) {
            ListBoxMacroList->setFocus();
            ListBoxMacroList->setCurrentRow(i);
            return;
        }
    }
    // The list is refilled so the new macro shows; which row is selected follows the class's
    // index.
    FMacroClass->CreateNewMacro(name);
    FillMacroList();
}

void TFrmMacro::BSBTNDELETEMACROClick() {
    if (FRecording || FMacroClass->MacroListIndex() == -1) return;
    const int row = selectedMacroRow();
    if (row < 0) return;
    // Cancel in the message dialog keeps the macro.
    if (ShowMessageDialog(QStringLiteral("Delete"), QStringLiteral("Are your sure you want to delete this macro?"), QString()) ==
        TFrmMessageDialog::kResultCancel)
        return;
    // The selected row itself: with two macros of one name the one chosen goes.
    FMacroClass->DeleteMacro(row);
    FillMacroList();
}

// --- leaving -----------------------------------------------------------------------------

void TFrmMacro::BtnOKClick() {
    // A running recording is stopped and converted before saving, so it is part of what gets
    // written.
    stopRecordingIfRunning();
    // Every macro is written before the window closes. A file that cannot be
    // written is told, and the window stays open with every edit, so that the
    // user can make room and press OK again, or leave with CANCEL; the files
    // written before the failing one stay.
    auto edited = std::make_unique<TMACROKEYINFOLIST>(FGivenList ? *FGivenList : TMACROKEYINFOLIST{});
    // The macro class writes its macros into the copy of the given list.
    FMacroClass->GetMacroKeyInfoList(*edited);
    const MacroFileStatus status = TkoMacroClass::SaveMacroKeyInfoListToMacroFiles(edited->view(), FMacroPath);
    if (!status.ok()) {
        ShowMessageDialog(QStringLiteral("Error"), QStringLiteral("The macro file could not be written!"), shownDetail(status.message));
        return;
    }
    // The list is kept only once every file has been written; ShowMacroManager checks for it after
    // OK.
    FEditedList = std::move(edited);
    // The selected macro, or -1, is the index the caller gets back.
    FMacroClass->setMacroListIndex(selectedMacroRow());
    done(kResultOK);
}

void TFrmMacro::BtnCancelClick() {
    // The recording is stopped before the question is asked, even if the user then stays.
    stopRecordingIfRunning();
    if (ShowMessageDialog(QStringLiteral("Warning"), QStringLiteral("Do you want to leave macro manager without saving?"),
                          QString()) == TFrmMessageDialog::kResultOK)
        done(kResultCancel);
}

void TFrmMacro::BtnCloseClick() {
    stopRecordingIfRunning();
    // The close button leaves at once, without the question that CANCEL asks.
    done(kResultCancel);
}

void TFrmMacro::BtnMinClick() {
    // Minimizes the main window if there is one, otherwise only this window.
    if (QWidget* main = mainWindow()) main->showMinimized();
    else showMinimized();
}

// Escape and closing the window ask as CANCEL does.
void TFrmMacro::reject() {
    if (FRecording) return;  // only Stop ends a recording
    BtnCancelClick();
}

// --- events -------------------------------------------------------------------------------

bool TFrmMacro::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TextEditDelay) {
        // The Enter press is swallowed and only remembered, so neither the box nor the dialog acts
        // on it; the matching release then commits.
        if (event->type() == QEvent::KeyPress && isEnterKey(static_cast<QKeyEvent*>(event)->key())) {
            FDelayEditEnterDown = true;
            return true;
        }
        if (event->type() == QEvent::KeyRelease && isEnterKey(static_cast<QKeyEvent*>(event)->key()) && FDelayEditEnterDown) {
            FDelayEditEnterDown = false;
            TextEditDelayKeyUp();
            return true;
        }
        // Focus loss is not swallowed: the box hides and the event still reaches it.
        if (event->type() == QEvent::FocusOut) TextEditDelayKillFocus();
    } else if (watched == ListBoxMacroKey->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A right click opens the tools menu only when an action row is selected and no recording
        // runs.
        if (mouse->button() == Qt::RightButton && selectedActionRow() >= 0 && !FRecording)
            showActionToolsMenu();
    }
    return SkinnedDialog::eventFilter(watched, event);
}

// The menu opens at the mouse pointer.
void TFrmMacro::showActionToolsMenu() { koMenuMacroList->ShowMainMenu(ListBoxMacroKey, vgPlacementMouse); }

// --- the show function --------------------------------------------------------------------

int ShowMacroManager(TMACROKEYINFOLIST& AMacroKeyInfoList, int& AMacroIndex, const QString& AMacroPath) {
    // With no application, or one that is closing down, no window opens; the result is CANCEL and
    // nothing changes.
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown()) return TFrmMacro::kResultCancel;
    TFrmMacro form;
    form.setMacros(AMacroKeyInfoList.view(), AMacroIndex, AMacroPath);
    int result = 0;
    // When a responder is set, it runs the form in place of the modal loop.
    if (const MacroManagerResponder& responder = MacroManagerResponders::current()) {
        result = responder(form);
    } else {
        centreOnMainWindow(&form);
        result = form.runModal();
    }
    // The macro index goes back to the caller whatever the result.
    AMacroIndex = form.macroClass().MacroListIndex();
    // OK closes the window only once every file is written.
    if (result != TFrmMacro::kResultOK || form.editedList() == nullptr) return TFrmMacro::kResultCancel;
    // The caller's list is replaced only after OK has written every file.
    AMacroKeyInfoList = *form.editedList();
    return TFrmMacro::kResultOK;
}

}  // namespace px
