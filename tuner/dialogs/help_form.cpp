#include "tuner/dialogs/help_form.h"

#include "assets/skin/skin_palette.h"
#include "core/store/data_module.h"
#include "core/device/device_encoders.h"
#include "core/services/ini_file.h"
#include "core/services/ko_language.h"
#include "platform/ipc/window_messages.h"
#include "tuner/apply/apply_sequence.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/image_view.h"
#include "tuner/widgets/window_placement.h"
#include "ui/language/widget_translation.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

namespace px {

namespace {

struct Link {
    const char* text;
    const char* address;
};

// The web links of the V2 delivery.
constexpr std::array<Link, THelpForm::kLinkCount> kLinks = {{
    {"Product Page", "https://www.example.com/gaming-mouse"},
    {"Driver Downloads", "https://www.example.com/gaming-mouse/downloads"},
    {"Customer Support", "https://www.example.com/support"},
    {"Contact Us", "https://www.example.com/contact"},
}};

constexpr int kOkHeight = 22;

constexpr const char* kRightsNotice = "Copyright (C) 2026 The Gaming Mouse Driver Team";

// The rules of this form beside those every skinned dialog shares.
QString ownStyle() {
    const skin::Palette& c = skin::palette();
    return QStringLiteral(
               "QLabel#Label1 { font-size: 14px; font-weight: bold; }"
               "QLabel#Label2, QLabel#Label3 { font-size: 12px; color: %1; }"
               "QLabel[link=\"true\"] { font-size: 13px; color: %2; text-decoration: underline; }")
        .arg(c.textDim.name(), c.accent.name());
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A label that opens its address with the desktop's handler when clicked.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, QUrl address, QWidget* parent) : QLabel(text, parent), address_(std::move(address)) {
        setProperty("link", true);
        setCursor(Qt::PointingHandCursor);
        setAlignment(Qt::AlignCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) QDesktopServices::openUrl(address_);
    }

private:
    QUrl address_;
};

// WM_LANGUAGE_CHANGED (0, 0) to Sentry's window, then to Tuner's own; each
// waits for its handler (at most the send time-out). A window that does not
// answer is skipped.
void announceLanguage() {
    const ipc::Message message{ipc::WM_LANGUAGE_CHANGED, 0, 0};
    ipc::sendMessage(identity::kSentryWindowClass.toString(), message);
    ipc::sendMessage(identity::kTunerWindowClass.toString(), message);
}

}  // namespace

THelpForm::THelpForm(TDM& dm, const QString& programFolder, QWidget* parent)
    : SkinnedDialog(QStringLiteral("HelpForm"), QSize(kWidth, kHeight), 0, parent), dm_(dm), programFolder_(programFolder) {
    setFormStyle(18, ownStyle(), loadSkinStyleSheet(programFolder_));

    ImageBack = new ImageView(this);
    setBackground(ImageBack);

    LabelTitle = addTitle(QStringLiteral("INFO"), QRect(40, 14, kWidth - 80, 34));
    LabelTitle->setWordWrap(true);
    QFont verdana(QStringLiteral("Verdana"));
    Label1 = makeLabel(this, "Label1", QStringLiteral("Version Number 1.0.0.0"), QRect(30, 148, kWidth - 60, 26));
    Label2 = makeLabel(this, "Label2", QString::fromLatin1(kRightsNotice), QRect(30, 178, kWidth - 60, 36));
    Label3 = makeLabel(this, "Label3", QStringLiteral("All Rights Reserved"), QRect(30, 216, kWidth - 60, 22));
    for (QLabel* label : {Label1, Label2, Label3}) label->setFont(verdana);

    for (std::size_t i = 0; i < kLinkCount; ++i) {
        auto* link = new LinkLabel(QString::fromLatin1(kLinks[i].text), QUrl(QString::fromLatin1(kLinks[i].address)), this);
        link->setObjectName(QStringLiteral("LabelLink%1").arg(i + 1));
        link->setGeometry(60, 250 + static_cast<int>(i) * 26, kWidth - 120, 24);
        link->hide();
        links_[i] = link;
    }

    // Below the picture of the mouse: the version and rights lines, then
    // the links. The strip above OK: the language box at its left.
    PopBoxLanguage = new QComboBox(this);
    PopBoxLanguage->setObjectName(QStringLiteral("PopBoxLanguage"));
    PopBoxLanguage->setGeometry(30, 364, 200, 28);
    connect(PopBoxLanguage, &QComboBox::currentIndexChanged, this, &THelpForm::PopBoxLanguageChange);

    BTNOK = new ImageButton(this);
    BTNOK->setObjectName(QStringLiteral("BTNOK"));
    // Shorter than the other dialogs' buttons, so that a margin of the
    // ground stays below it at the window's bottom edge.
    BTNOK->setGeometry(296, 418, 92, kOkHeight);
    BTNOK->setText(QStringLiteral("OK"));
    connect(BTNOK, &QAbstractButton::clicked, this, [this] { done(kResultOK); });

    translateWidgetTree(this);
    Init();
}

void THelpForm::Init() {
    TImageDataBase& cache = ImageDataBase();
    const QString dialog = QStringLiteral("dialog");
    ImageBack->assignImage(cache, dialog, QStringLiteral("HelpPage-back.png"));
    BTNOK->assignImages(cache, dialog, QStringLiteral("DLG-OK-1.png"), QStringLiteral("DLG-OK-2.png"), QStringLiteral("DLG-OK-3.png"));

    const IniFile config(programFolder_ + QStringLiteral("/config.ini"));
    const bool withLinks =
        config.ReadString(QStringLiteral("specialversion"), QStringLiteral("VERSION"), QStringLiteral("V1")).toUpper() == QLatin1String("V2");
    for (QLabel* link : links_) link->setVisible(withLinks);
}

void THelpForm::InitLanguageBox() {
    if (FLanguage == nullptr) return;
    // Filled without events: the one change event comes from the selection
    // below.
    {
        const QSignalBlocker quiet(PopBoxLanguage);
        PopBoxLanguage->clear();
        const QList<LanguageEntry>& list = FLanguage->languages();
        for (int i = 0; i < list.size(); ++i) {
            const QString name = TkoLanguage::nativeLanguageName(list[i].name);
            // Each item remembers its language, so an item after a language
            // without a name still selects the language it shows.
            if (!name.isEmpty()) PopBoxLanguage->addItem(name, i);
        }
        PopBoxLanguage->setCurrentIndex(-1);
    }

    const int stored = dm_.allProfileSettingInfo().view().currentLanguage();
    FLanguage->applyStoredLanguage(stored);
    const QString storedId = TkoLanguage::languageIdForPosition(stored);
    int item = 0;
    for (int i = 0; i < PopBoxLanguage->count(); ++i) {
        const int position = PopBoxLanguage->itemData(i).toInt();
        if (!storedId.isEmpty() && FLanguage->languages()[position].name.compare(storedId, Qt::CaseInsensitive) == 0) {
            item = i;
            break;
        }
    }
    PopBoxLanguage->setCurrentIndex(item);  // an empty box keeps no selection
}

void THelpForm::PopBoxLanguageChange(int index) {
    if (FLanguage == nullptr || index < 0) return;
    const int position = PopBoxLanguage->itemData(index).toInt();
    if (position < 0 || position >= FLanguage->languages().size()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const QString id = FLanguage->languages()[position].name;
    FLanguage->SetLang(id);
    translateWidgetTree(this);
    // Stored as its place among the three languages the programs know.
    const int stored = TkoLanguage::positionOfLanguageId(id);
    bool saved = true;
    if (stored >= 0) {
        dm_.allProfileSettingInfo().view().setCurrentLanguage(stored);
        saved = dm_.SaveBackAllProfileSettingInfo();
    }
    announceLanguage();

    QApplication::restoreOverrideCursor();
    if (!saved) TellSettingsNotSaved(dm_);
}

int ShowHelpForm(TkoLanguage& ALanguage, TDM& dm, const QString& programFolder) {
    THelpForm form(dm, programFolder, mainWindow());
    form.setLanguage(&ALanguage);
    form.InitLanguageBox();
    centreOnMainWindow(&form);
    return form.runModal();
}

}  // namespace px
