// Shows one window of the button assignment on the X display of $DISPLAY and
// saves what the X server shows of it as a PNG:
//   button_assignment_shot <program folder> <language id> <what> <output.png>
// <what> is "menu" (a button box's menu with its Basic sub-menu open),
// "single", "combo" or "fire" (the dialogs). Used by the end-to-end tests;
// exits 0 when the picture was written.
#include "core/store/data_module.h"
#include "core/services/key_trap.h"
#include "core/services/ko_language.h"
#include "platform/registry/memory_backend.h"
#include "tuner/buttons/button_assignment.h"
#include "tuner/dialogs/combo_key_dialog.h"
#include "tuner/dialogs/fire_key_dialog.h"
#include "tuner/dialogs/single_key_dialog.h"
#include "tuner/e2e/shot/shot_support.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/menu/ko_menu_box.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Shows one dialog modally and returns 0 only if its picture was saved; 1 if the dialog never
// became the active modal widget or the grab failed.
int dialogShot(const QString& what, const QString& output) {
    int status = 1;
    // Queued before the Show call below, so it runs from inside the dialog's event loop; closing
    // the dialog there lets that call return.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        if (px::shot::waitUntilExposed(dialog) && px::shot::saveScreenArea(dialog, dialog->frameGeometry(), output)) status = 0;
        dialog->close();
    });
    // Any <what> other than "single" or "combo" falls through to the fire dialog.
    if (what == QLatin1String("single")) {
        px::TSINGLEKEYINFO info;
        // Only the key fields the dialog reads are set; the rest of each info keeps its default.
        info.view().setNKeyValue1(0x41);
        px::ShowSingleKeyDialog(info);
    } else if (what == QLatin1String("combo")) {
        px::TCOMBOKEYINFO info;
        info.view().setNKeyValue1(0x43);
        info.view().setNModifier(2);
        px::ShowComboKeyDialog(info);
    } else {
        px::TFIREKEYINFO info;
        px::ShowFireKeyDialog(info);
    }
    return status;
}

int menuShot(const QString& programFolder, const QString& output) {
    QTemporaryDir documents;
    // Settings go to an in-memory registry and a temporary documents folder, so nothing of the
    // user's is read or changed.
    px::TDM dm(px::TDM::Environment{px::registry::makeMemoryBackend(), documents.path(), programFolder});
    bool changed = false;
    px::TButtonAssignment assignment(dm, changed);

    QWidget window;
    window.setGeometry(40, 40, 420, 420);
    window.setStyleSheet(QStringLiteral("QWidget { background: #15171b; }"));
    auto* box = new px::ImageButton(&window);
    box->setGeometry(24, 160, 112, 30);
    // The tag 2 matches the box's third slot in the table below and the index 2 passed to
    // AssignButtonFunctionFromMenu.
    box->setProperty("Tag", 2);
    box->assignImages(px::ImageDataBase(), QStringLiteral("buttons"), QStringLiteral("ButtonAssign-1.png"),
                      QStringLiteral("ButtonAssign-2.png"), QStringLiteral("ButtonAssign-3.png"));
    assignment.InitControlTables({nullptr, nullptr, box}, {});
    assignment.AssignButtonFunctionFromMenu(2, 802);  // box 3 holds Copy: its row is marked
    window.show();
    // The window must be mapped before the menu opens, or the menu's position and the grab would
    // not match what is shown.
    if (!px::shot::waitUntilExposed(&window)) return 1;

    assignment.BtnSet3Click(box);
    px::TkoMenuItemsEx& top = assignment.koMenuEx1->Items;
    if (top.popup() == nullptr || !px::shot::waitUntilExposed(top.popup())) return 1;
    // Index 7 is the Basic entry; the same index picks its sub-menu below.
    px::TkoMenuBoxItem* basic = top.box()->ItemByIndex(7);
    // Hovering the entry's centre is what opens its sub-menu; the point is given in the box's
    // coordinates.
    top.box()->pointerMoved(basic->mapTo(top.box(), basic->rect().center()));
    px::TkoMenuItemsEx& sub = top.Items(7)->SubItems();
    if (sub.popup() == nullptr || !px::shot::waitUntilExposed(sub.popup())) return 1;
    // One rectangle covering the window and both popups, widened by 10 pixels on each side.
    const QRect area = window.frameGeometry().united(top.popup()->frameGeometry()).united(sub.popup()->frameGeometry());
    const bool ok = px::shot::saveScreenArea(&window, area.adjusted(-10, -10, 10, 10), output);
    assignment.koMenuEx1->CloseMenu();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication is built before the check so Qt can take its own arguments from argv first.
    if (argc != 5) {
        std::fprintf(stderr, "usage: button_assignment_shot <program folder> <language id> <menu|single|combo|fire> <output.png>\n");
        return 2;
    }
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    const QString what = QString::fromLatin1(argv[3]);
    const QString output = QString::fromLocal8Bit(argv[4]);
    px::TkoLanguage language(nullptr, programFolder);
    language.SetLang(QString::fromLatin1(argv[2]));
    // The skin path is set before any image button or dialog loads its pictures.
    px::ImageDataBase().SetImageBasePath(px::skinFolder(programFolder));
    px::TKeyTrap::setLibraryFolder(programFolder);
    return what == QLatin1String("menu") ? menuShot(programFolder, output) : dialogShot(what, output);
}
