/*
 * Builds the common frame of the key dialogs and the recording variant that the two key dialogs
 * share. TKeyCaptureFrame lays out the background, the title and OK and CANCEL, and sends OK
 * through accept so that a subclass's okClicked runs before the dialog closes with 1; runModal
 * centres the window first. TKeyRecordingFrame adds a read-only box and a TKeyTrap. It starts its
 * subclass's recorder when the window shows and stops it when the dialog finishes, and a flag
 * keeps each start paired with one stop.
 */
#include "tuner/dialogs/key_capture_frame.h"

#include "assets/skin/skin_layout.h"
#include "assets/skin/skin_palette.h"
#include "core/services/key_trap.h"
#include "core/services/ko_language.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/image_view.h"
#include "tuner/widgets/message_dialog.h"
#include "tuner/widgets/window_placement.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace px {

namespace {

// The rules of this frame beside those every skinned dialog shares.
QString ownStyle() {
    const skin::Palette& c = skin::palette();
    return QStringLiteral(
               "QLabel[skinRole=\"note\"] { font-size: 12px; color: %1; }"
               "QLineEdit, QSpinBox { background: %2; color: %3; border: 1px solid %4; border-radius: 4px;"
               " padding: 2px 6px; font-size: 14px; selection-background-color: %5; }")
        .arg(c.textDim.name(), c.deep.name(), c.text.name(), c.line.name(), c.accentDeep.name());
}

void showKeyTrapMessage(const QString& text, const QString& caption) { ShowMessageDialog(caption, text, QString()); }

// The background keeps its title band and bottom strip as drawn; the title
// sits in the band above the accent rule, OK and CANCEL in the strip below
// the separator, clear of both.
constexpr int kBackMargin = 5;
// The accent rule lies below the background's header band, shifted down by the margin the dialog
// leaves around the picture.
constexpr int kRuleRow = kBackMargin + skin::message_back::kHeaderHeight;
// The button row starts 9 pixels below the separator, which is measured up from the window's
// bottom through the margin and the separator's distance from the picture's bottom.
constexpr int kButtonTop =
    TKeyCaptureFrame::kHeight - kBackMargin - skin::message_back::kSeparatorFromBottom + 9;

}  // namespace

void routeKeyTrapMessages() { TKeyTrap::setMessageHandler(&showKeyTrapMessage); }

TKeyCaptureFrame::TKeyCaptureFrame(const char* objectName, const QString& title, QWidget* parent)
    : SkinnedDialog(QString::fromLatin1(objectName), QSize(kWidth, kHeight), kBackMargin, parent) {
    setFormStyle(16, ownStyle());
    setEnterAnswersOK(true);

    ImageBack = new ImageView(this);
    ImageBack->setFixedRows(skin::message_back::kStretchTop, skin::message_back::kStretchBottom);
    setBackground(ImageBack);

    // The title band runs from 2 pixels below the margin to 2 pixels above the rule, so its height
    // is the rule row minus the margin minus 4.
    LabelTitle = addTitle(TranslateText(title), QRect(30, kBackMargin + 2, kWidth - 60, kRuleRow - kBackMargin - 4));

    BtnOK = new ImageButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(117, kButtonTop, 100, 30);
    BtnOK->setText(TranslateText(QStringLiteral("OK")));
    BtnCancel = new ImageButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(229, kButtonTop, 100, 30);
    BtnCancel->setText(TranslateText(QStringLiteral("CANCEL")));
    // OK goes through accept, so okClicked runs first; CANCEL closes at once with 2 and skips
    // okClicked.
    connect(BtnOK, &QAbstractButton::clicked, this, [this] { accept(); });
    connect(BtnCancel, &QAbstractButton::clicked, this, [this] { done(kResultCancel); });

    TImageDataBase& cache = ImageDataBase();
    const QString dialog = QStringLiteral("dialog");
    ImageBack->assignImage(cache, dialog, QStringLiteral("messagedialog.png"));
    for (ImageButton* b : {BtnOK, BtnCancel})
        b->assignImages(cache, dialog, QStringLiteral("DLG-OK-1.png"), QStringLiteral("DLG-OK-2.png"), QStringLiteral("DLG-OK-3.png"));
}

QLabel* TKeyCaptureFrame::addNote(const QString& text, const QRect& area) {
    auto* note = new QLabel(TranslateText(text), this);
    note->setProperty("skinRole", QStringLiteral("note"));
    note->setGeometry(area);
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    note->setWordWrap(true);
    return note;
}

// Subclasses store their values in okClicked. Because this runs before done, the values are in
// place when runModal returns 1.
void TKeyCaptureFrame::accept() {
    okClicked();
    done(kResultOK);
}

int TKeyCaptureFrame::runModal() {
    centreOnMainWindow(this);
    return SkinnedDialog::runModal();
}

}  // namespace px

namespace px {

TKeyRecordingFrame::TKeyRecordingFrame(const char* objectName, const QString& title, const char* boxName, const QString& note,
                                       QWidget* parent)
    : TKeyCaptureFrame(objectName, title, parent) {
    // Routed before the TKeyTrap below is created, so any message it raises goes to the message
    // dialog.
    routeKeyTrapMessages();
    KeyTrap = new TKeyTrap(this);
    TextBox = new QLineEdit(this);
    TextBox->setObjectName(QString::fromLatin1(boxName));
    TextBox->setGeometry(73, 72, 300, 34);
    TextBox->setReadOnly(true);
    TextBox->setAlignment(Qt::AlignCenter);
    // The box takes no focus, so typed keys are not edited into it.
    TextBox->setFocusPolicy(Qt::NoFocus);
    addNote(note, QRect(40, 118, 366, 44));
    // Space and Enter are keys to record, not to press the buttons with.
    okButton()->setFocusPolicy(Qt::NoFocus);
    cancelButton()->setFocusPolicy(Qt::NoFocus);
}

TKeyRecordingFrame::~TKeyRecordingFrame() = default;

QString TKeyRecordingFrame::shownText() const { return TextBox->text(); }

void TKeyRecordingFrame::setShownText(const QString& text) { TextBox->setText(text); }

void TKeyRecordingFrame::showEvent(QShowEvent* event) {
    TKeyCaptureFrame::showEvent(event);
    FormShow();
}

void TKeyRecordingFrame::FormShow() {
    // A later show while recording is still on starts nothing, so startRecording is not run twice.
    if (recording_) return;
    recording_ = true;
    startRecording();
}

void TKeyRecordingFrame::FormClose() {
    // Both done and the subclass destructor call this; the flag turns the second call into
    // nothing, so stopRecording runs once per start.
    if (!recording_) return;
    recording_ = false;
    stopRecording();
}

void TKeyRecordingFrame::done(int result) {
    // The recorder stops before the base class closes the dialog, whether by OK, CANCEL or any
    // other path through done.
    FormClose();
    TKeyCaptureFrame::done(result);
}

// Accepting every key without calling the base class keeps the dialog's own key handling, such as
// Enter and Escape, from acting on it.
void TKeyRecordingFrame::keyPressEvent(QKeyEvent* event) { event->accept(); }

}  // namespace px
