// Shows the message dialog on the X display of $DISPLAY and saves what the
// X server shows of it as a PNG:
//   message_dialog_shot <program folder> <language id> <output.png> [title text text1]
//   message_dialog_shot <program folder> <language id> <output.png> plain <title> <text> <detail>
// The second shows the desktop's own message box of a start without the
// skin, its texts as given. Used by the end-to-end tests; exits 0 when the
// picture was written.
#include "core/services/ko_language.h"
#include "core/services/start_notices.h"
#include "tuner/e2e/shot/shot_support.h"
#include "tuner/frame/start_notice_box.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/message_dialog.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool plain = argc == 8 && qstrcmp(argv[4], "plain") == 0;
    if (argc != 4 && argc != 7 && !plain) {
        std::fprintf(stderr,
                     "usage: message_dialog_shot <program folder> <language id> <output.png> [title text text1 | plain title text detail]\n");
        return 2;
    }
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    px::TkoLanguage language(nullptr, programFolder);
    language.SetLang(QString::fromLatin1(argv[2]));
    px::ImageDataBase().SetImageBasePath(px::skinFolder(programFolder));

    int status = 1;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        if (px::shot::waitUntilExposed(dialog) && px::shot::saveScreenArea(dialog, dialog->frameGeometry(), output)) status = 0;
        dialog->close();
    });
    if (plain)
        px::ShowPlainNotice(QString::fromUtf8(argv[5]), QString::fromUtf8(argv[6]), QString::fromUtf8(argv[7]));
    else if (argc == 7)
        // The third line as a start notice shows its detail.
        px::ShowMessageDialog(QString::fromUtf8(argv[4]), QString::fromUtf8(argv[5]), px::shownDetail(QString::fromUtf8(argv[6])));
    else
        px::ShowMessageDialog(QStringLiteral("Reset This Profile"),
                              QStringLiteral("Are you sure you want to reset this profile ?"),
                              QStringLiteral("Reset the current profile back to factory setting."));
    return status;
}
