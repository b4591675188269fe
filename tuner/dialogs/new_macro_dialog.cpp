/*
 * Asks for a macro name in a skinned dialog and, on OK or an Enter released in the text box, saves
 * an empty macro record of that name into the folder given by setMacroPath. BTNOKClick does that
 * work and reports an OkOutcome, and each trigger decides from it whether to close. FMacroName is
 * set only after a successful save, and ShowCreateMacro reads it once the dialog ends, so the
 * caller gets an empty name on every other outcome. The event filter pairs presses and releases of
 * Enter through enterPressed_.
 */
#include "tuner/dialogs/new_macro_dialog.h"

#include "assets/skin/skin_layout.h"
#include "assets/skin/skin_palette.h"
#include "core/services/ko_language.h"
#include "core/services/start_notices.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/image_view.h"
#include "tuner/macro/macro_class.h"
#include "tuner/widgets/message_dialog.h"
#include "tuner/widgets/window_placement.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace px {

namespace {

// The version stamp of a macro made here.
constexpr std::uint32_t kNewMacroVersion = 259;

// The rules of this form beside those every skinned dialog shares.
QString ownStyle() {
    const skin::Palette& c = skin::palette();
    // The placeholders are filled in order from the palette; accent serves both the selection
    // colour and the focused border.
    return QStringLiteral(
               "QLabel#LabelName { font-size: 16px; }"
               "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 3px; padding: 2px 6px;"
               " font-size: 14px; selection-background-color: %4; }"
               "QLineEdit:focus { border-color: %4; }")
        .arg(c.deep.name(), c.text.name(), c.line.name(), c.accent.name());
}

// The background keeps its title band and bottom strip as drawn (a squeezed
// picture would blur its rules); the title sits in the band above the accent
// rule, OK and CANCEL in the strip below the separator, clear of both.
constexpr int kBackMargin = 5;
// The y of the accent rule: the frame margin plus the title band of the background picture.
constexpr int kRuleRow = kBackMargin + skin::message_back::kHeaderHeight;
// The separator is placed from the bottom of the 230-high form, so its row follows kHeight.
constexpr int kSeparatorRow = TFrmCreat::kHeight - kBackMargin - skin::message_back::kSeparatorFromBottom;
constexpr int kButtonTop = kSeparatorRow + 9;
constexpr int kButtonHeight = 30;
// Moving the buttons lower or shrinking the form breaks the build here rather than letting the
// buttons touch the frame.
static_assert(kButtonTop + kButtonHeight <= TFrmCreat::kHeight - kBackMargin - 8, "the buttons keep a margin to the frame");

}  // namespace

TFrmCreat::TFrmCreat(QWidget* parent) : SkinnedDialog(QStringLiteral("FrmCreat"), QSize(kWidth, kHeight), kBackMargin, parent) {
    setFormStyle(21, ownStyle());

    ImageBack = new ImageView(this);
    ImageBack->setFixedRows(skin::message_back::kStretchTop, skin::message_back::kStretchBottom);
    setBackground(ImageBack);

    // The title runs from y = margin + 2 = 7 to kRuleRow - 2, keeping 2 px from both the frame and
    // the rule, and spans x 20 to 426.
    LabelTitle = addTitle(TranslateText(QStringLiteral("Create macro")),
                          QRect(20, kBackMargin + 2, kWidth - 40, kRuleRow - kBackMargin - 4));

    LabelName = new QLabel(TranslateText(QStringLiteral("New macro name:")), this);
    LabelName->setObjectName(QStringLiteral("LabelName"));
    LabelName->setGeometry(30, 90, 160, 30);
    LabelName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    TextboxMacroName = new QLineEdit(this);
    TextboxMacroName->setObjectName(QStringLiteral("TextboxMacroName"));
    TextboxMacroName->setGeometry(198, 90, 223, 30);
    // Lets eventFilter see the box's key presses and releases before the box handles them.
    TextboxMacroName->installEventFilter(this);

    BTNOK = new ImageButton(this);
    BTNOK->setObjectName(QStringLiteral("BTNOK"));
    // OK spans x 124..216 and CANCEL 230..322, a pair centred on 223, half of the 446-wide form.
    BTNOK->setGeometry(124, kButtonTop, 92, kButtonHeight);
    BTNOK->setText(TranslateText(QStringLiteral("OK")));
    BTNOK->setFocusPolicy(Qt::NoFocus);  // the text box keeps the keyboard

    BTNCANCEL = new ImageButton(this);
    BTNCANCEL->setObjectName(QStringLiteral("BTNCANCEL"));
    BTNCANCEL->setGeometry(230, kButtonTop, 92, kButtonHeight);
    BTNCANCEL->setText(TranslateText(QStringLiteral("CANCEL")));
    BTNCANCEL->setFocusPolicy(Qt::NoFocus);

    // OK closes with result 1 after its work, whatever came of it, unless
    // the name was refused and the user is to type another.
    connect(BTNOK, &QAbstractButton::clicked, this, [this] {
        if (BTNOKClick() != OkOutcome::Refused) done(kResultOK);
    });
    // Cancel closes without touching the file or FMacroName.
    connect(BTNCANCEL, &QAbstractButton::clicked, this, [this] { done(kResultCancel); });

    // Runs last because it assigns pictures to ImageBack, BTNOK and BTNCANCEL, which must already
    // exist.
    FormCreate();
}

void TFrmCreat::FormCreate() {
    TImageDataBase& cache = ImageDataBase();
    const QString dialog = QStringLiteral("dialog");
    ImageBack->assignImage(cache, dialog, QStringLiteral("messagedialog.png"));
    // Both buttons get the same three OK pictures; only their text tells them apart.
    for (ImageButton* b : {BTNOK, BTNCANCEL})
        b->assignImages(cache, dialog, QStringLiteral("DLG-OK-1.png"), QStringLiteral("DLG-OK-2.png"),
                        QStringLiteral("DLG-OK-3.png"));
}

TFrmCreat::OkOutcome TFrmCreat::BTNOKClick() {
    // The cut happens before the empty check, and a name of spaces is not empty.
    const QString name = TextboxMacroName->text().left(static_cast<qsizetype>(kMacroNameChars));
    // The path is normalised before any check, so macroPath() ends in a separator even after an
    // empty name.
    FMacroPath = withTrailingSeparator(FMacroPath);
    // No message; OK and Enter both close with result 1, leaving the name empty.
    if (name.isEmpty()) return OkOutcome::EmptyName;
    if (!isUsableMacroName(name)) {
        ShowMessageDialog(QStringLiteral("Warning"), QStringLiteral("This name cannot be used for a macro."),
                          QStringLiteral("A macro name cannot contain / or \\ and cannot be . or .."));
        // Focus returns to the box for a new name; neither caller closes on Refused.
        TextboxMacroName->setFocus();
        return OkOutcome::Refused;
    }

    TMACROKEYINFO macro;
    setMacroName(macro.view(), name);
    // A new record holds only its name and this version stamp.
    macro.view().setVersion(kNewMacroVersion);
    const MacroFileStatus status = TkoMacroClass::SaveMacroKeyInfoToMacroFile(macro.view(), FMacroPath);
    if (!status.ok()) {
        // On Failed the OK button still closes the dialog, but Enter leaves it open.
        ShowMessageDialog(QStringLiteral("Error"), QStringLiteral("The macro file could not be written!"), shownDetail(status.message));
        return OkOutcome::Failed;
    }
    FMacroName = name;
    return OkOutcome::Written;
}

// Only Enter runs OK; every other released key is ignored.
void TFrmCreat::TextboxMacroNameKeyUp(int key) {
    if (!isEnterKey(key)) return;
    const OkOutcome outcome = BTNOKClick();
    if (outcome == OkOutcome::Written || outcome == OkOutcome::EmptyName) done(kResultOK);
}

bool TFrmCreat::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TextboxMacroName && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only a release whose press the text box saw: the release of an
        // Enter that answered a message shown from here must not run OK
        // again.
        if (event->type() == QEvent::KeyPress) {
            if (isEnterKey(key->key())) enterPressed_ = true;
        } else if (!key->isAutoRepeat() && (!isEnterKey(key->key()) || enterPressed_)) {
            // The flag is cleared before OK runs, so a message shown from it starts with no
            // pending Enter press.
            enterPressed_ = false;
            TextboxMacroNameKeyUp(key->key());
        }
    }
    // The event is always passed on, so the box still receives the typing.
    return SkinnedDialog::eventFilter(watched, event);
}

void TFrmCreat::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on every show, so each showing brings the window forward and focuses the name box.
    FormActivate();
}

void TFrmCreat::FormActivate() {
    ForceForegroundWindow(this);
    TextboxMacroName->setFocus(Qt::ActiveWindowFocusReason);
}

bool ForceForegroundWindow(QWidget* window) {
    if (window == nullptr) return false;
    // Restored first, because a minimised window is not made active.
    if (window->isMinimized()) window->showNormal();
    if (window->isActiveWindow()) return true;
    window->raise();
    window->activateWindow();
    // raise and activateWindow are only requests, so the result is read back.
    return window->isActiveWindow();
}

int ShowCreateMacro(QString& AMacroName, const QString& AMacroPath) {
    // Cleared first, so the early return also gives an empty name.
    AMacroName.clear();
    // No dialog is built without a running application.
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown()) return TFrmCreat::kResultCancel;
    TFrmCreat form;
    form.setMacroPath(AMacroPath);
    int result = 0;
    // An installed responder replaces both the centring and the modal run.
    if (const CreateMacroResponder& responder = CreateMacroResponders::current()) {
        result = responder(form);
    } else {
        centreOnMainWindow(&form);
        result = form.runModal();
    }
    // Read whatever the result, so a written name comes back even when the responder's result
    // counts as Cancel.
    AMacroName = form.macroName();
    return SkinnedDialog::answer(result);
}

}  // namespace px
