#pragma once
// THelpForm: Tuner's information window, opened by the help button of the
// main window. A borderless 446 x 446 window in the skin: the title "INFO",
// the version and rights lines, four web links (shown only when config.ini
// says [specialversion] VERSION=V2, in any case), the language box and OK.
//
// The language box is the one place where the user changes the language of
// Tuner and Sentry. It lists the languages of ko.local by their own names
// (from Qt's locale data; a language no locale knows gets no item). Choosing
// one selects it (every window of Tuner is translated again at once), stores
// its position (0 "0409", 1 "0804", 2 "0404") in the all-settings record and
// the registry, and sends WM_LANGUAGE_CHANGED to Sentry's window and then to
// Tuner's own. Opening the window does the same for the stored language, so
// both programs agree on it before the window shows.

#include "ui/frameless/skinned_dialog.h"

#include <QString>

#include <array>

class QComboBox;
class QLabel;

namespace px {

class ImageButton;
class ImageView;
class TDM;
class TkoLanguage;

class THelpForm : public SkinnedDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 446;
    static constexpr int kHeight = 446;
    static constexpr std::size_t kLinkCount = 4;

    // Builds the window and runs Init (its creation event).
    THelpForm(TDM& dm, const QString& programFolder, QWidget* parent = nullptr);

    // The main window's language component; the window has none of its own.
    void setLanguage(TkoLanguage* language) { FLanguage = language; }

    // Pictures, and the link labels shown or hidden as config.ini says.
    void Init();
    // Fills the language box and selects the stored language, which runs the
    // change handler once.
    void InitLanguageBox();
    // The change handler of the language box (item `index`; -1 none).
    void PopBoxLanguageChange(int index);

    QComboBox* languageBox() const { return PopBoxLanguage; }
    const std::array<QLabel*, kLinkCount>& linkLabels() const { return links_; }

private:
    TDM& dm_;
    QString programFolder_;
    TkoLanguage* FLanguage = nullptr;

    ImageView* ImageBack = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    std::array<QLabel*, kLinkCount> links_{};
    QComboBox* PopBoxLanguage = nullptr;
    ImageButton* BTNOK = nullptr;
};

// Opens the window modally, centred on the main window, with `ALanguage`;
// returns its result (1 for OK). The caller applies the language again.
int ShowHelpForm(TkoLanguage& ALanguage, TDM& dm, const QString& programFolder);

}  // namespace px
