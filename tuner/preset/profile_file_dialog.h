#pragma once
// The look of the PRESET menu's file dialogs: Qt's own dialog (so that it
// takes the skin and the language of the program, wherever it runs), large
// enough for a folder's listing, its detail columns wide enough for what
// they show (sizes such as "1,023.99 KiB" and dates, in the locale of the
// language chosen) and the name column taking the rest; its places panel
// wide enough for every place's name, whatever width Qt stored for it.

class QFileDialog;

namespace px {

void prepareProfileFileDialog(QFileDialog& dialog);

// The dialog's first size.
inline constexpr int kProfileFileDialogWidth = 780;
inline constexpr int kProfileFileDialogHeight = 480;

}  // namespace px
