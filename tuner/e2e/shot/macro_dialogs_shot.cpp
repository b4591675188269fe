// Shows the macro manager and the new-macro dialog on the X display of
// $DISPLAY and saves what the X server shows of them as PNGs:
//   macro_dialogs_shot <program folder> <language id> <output folder>
// writes macro-manager-empty-<id>.png, macro-manager-recorded-<id>.png,
// macro-manager-recording-<id>.png, macro-manager-menu-<id>.png and
// new-macro-dialog-<id>.png.
//   macro_dialogs_shot <program folder> --run <macro folder> <result file> [language id]
// opens the manager on an empty list for a user to drive (in English unless
// a language is given) and, after OK, writes the returned macro list (its
// bytes) to <result file>; exits 0 after OK, 1 otherwise.
// Used by the end-to-end tests.
#include "core/services/key_code.h"
#include "core/services/ko_language.h"
#include "tuner/dialogs/macro_manager.h"
#include "tuner/dialogs/new_macro_dialog.h"
#include "tuner/e2e/shot/shot_support.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/macro/macro_class.h"
#include "tuner/menu/ko_menu_box.h"
#include "tuner/menu/ko_menu_ex.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Runs `act` on the modal window once it is up; it closes the window.
void whenShown(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
        if (QWidget* window = QApplication::activeModalWidget()) act(window);
    });
}

px::TMACROKEY action(std::uint16_t type, std::uint16_t state, std::uint8_t low, std::uint8_t high = 0) {
    px::TMACROKEY a;
    a.view().setNKeyType(type);
    a.view().setNKeyState(state);
    a.view().setValue1(low);
    a.view().setValue2(high);
    return a;
}

// Two macros; the first one holds Ctrl+A with its delays and loops twice.
px::TMACROKEYINFOLIST recordedList() {
    using px::MacroActionType::kDelay;
    using px::MacroActionType::kKeyboardKey;
    const px::TMACROKEY actions[] = {action(kKeyboardKey, 1, 0xA2), action(kDelay, 0, 86), action(kKeyboardKey, 1, 'A'),
                                     action(kDelay, 0, 120), action(kKeyboardKey, 0, 'A'), action(kDelay, 0, 64),
                                     action(kKeyboardKey, 0, 0xA2)};
    px::TMACROKEYINFOLIST list;
    px::TkoMacroClass macros;
    macros.CreateNewMacro(QStringLiteral("Select all"));
    macros.CreateNewMacro(QStringLiteral("Reload"));
    macros.GetMacroKeyInfoList(list);
    const auto m = list.view().macroInfos(0);
    m.setMacroListCount(7);
    m.setNAutoAddDelay(1);
    m.setNLoopCount(2);
    for (std::size_t i = 0; i < 7; ++i) m.macroList(i).assign(actions[i].bytes());
    list.view().macroInfos(1).setNAutoAddDelay(1);
    return list;
}

int shots(const QString& language, const QString& output) {
    const QString folder = QDir::tempPath() + QStringLiteral("/macro-shot-") + QString::number(QCoreApplication::applicationPid());
    int failures = 0;
    auto shoot = [&](const QString& name) {
        return [&failures, file = output + u'/' + name + u'-' + language + QStringLiteral(".png")](QWidget* window) {
            if (!px::shot::waitUntilExposed(window) || !px::shot::saveScreenArea(window, window->frameGeometry(), file)) ++failures;
        };
    };

    // Empty.
    {
        px::TMACROKEYINFOLIST list;
        int index = -1;
        whenShown([&](QWidget* w) {
            shoot(QStringLiteral("macro-manager-empty"))(w);
            w->findChild<px::ImageButton*>(QStringLiteral("BtnClose"))->click();
        });
        px::ShowMacroManager(list, index, folder);
    }
    // With a recorded macro.
    {
        px::TMACROKEYINFOLIST list = recordedList();
        int index = 0;
        whenShown([&](QWidget* w) {
            shoot(QStringLiteral("macro-manager-recorded"))(w);
            w->findChild<px::ImageButton*>(QStringLiteral("BtnClose"))->click();
        });
        px::ShowMacroManager(list, index, folder);
    }
    // While recording, with the rows of the keys pressed so far.
    {
        px::TMACROKEYINFOLIST list = recordedList();
        int index = 1;
        whenShown([&](QWidget* w) {
            auto* form = static_cast<px::TFrmMacro*>(w);
            w->findChild<px::ImageButton*>(QStringLiteral("BtnMacroStart"))->click();
            form->KeyTrap1RecordKeyboardMacroKeyEx(0xA2, 1, 0, px::GetKeyDescription(0xA2, 0));
            form->KeyTrap1RecordKeyboardMacroKeyEx('R', 1, 95, px::GetKeyDescription('R', 0));
            form->KeyTrap1RecordKeyboardMacroKeyEx('R', 0, 130, px::GetKeyDescription('R', 0));
            shoot(QStringLiteral("macro-manager-recording"))(w);
            w->findChild<px::ImageButton*>(QStringLiteral("BtnMacroStop"))->click();
            w->findChild<px::ImageButton*>(QStringLiteral("BtnClose"))->click();
        });
        px::ShowMacroManager(list, index, folder);
    }
    // The action tools menu, opened on a row near the right edge of the list.
    {
        px::TMACROKEYINFOLIST list = recordedList();
        int index = 0;
        whenShown([&](QWidget* w) {
            auto* form = static_cast<px::TFrmMacro*>(w);
            auto* actions = w->findChild<QListWidget*>(QStringLiteral("ListBoxMacroKey"));
            actions->setCurrentRow(2);
            QWidget* rows = actions->viewport();
            const QPoint at(rows->width() - 6, actions->visualItemRect(actions->item(2)).center().y());
            QCursor::setPos(rows->mapToGlobal(at));
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(rows->mapToGlobal(at)), Qt::RightButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(rows, &release);
            if (QWidget* popup = form->actionToolsMenu().Items.popup(); popup == nullptr || !px::shot::waitUntilExposed(popup))
                ++failures;
            shoot(QStringLiteral("macro-manager-menu"))(w);
            form->actionToolsMenu().CloseMenu();
            w->findChild<px::ImageButton*>(QStringLiteral("BtnClose"))->click();
        });
        px::ShowMacroManager(list, index, folder);
    }
    // The new-macro dialog with a name typed.
    {
        QString name;
        whenShown([&](QWidget* w) {
            static_cast<px::TFrmCreat*>(w)->textBox()->setText(QStringLiteral("Select all"));
            shoot(QStringLiteral("new-macro-dialog"))(w);
            w->findChild<px::ImageButton*>(QStringLiteral("BTNCANCEL"))->click();
        });
        px::ShowCreateMacro(name, folder);
    }
    QDir(folder).removeRecursively();
    return failures == 0 ? 0 : 1;
}

int run(const QString& macroFolder, const QString& resultFile) {
    px::TMACROKEYINFOLIST list;
    int index = -1;
    if (px::ShowMacroManager(list, index, macroFolder) != 1) return 1;
    QFile out(resultFile);
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(reinterpret_cast<const char*>(list.raw.data()), static_cast<qint64>(list.raw.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr,
                     "usage: macro_dialogs_shot <program folder> <language id> <output folder>\n"
                     "       macro_dialogs_shot <program folder> --run <macro folder> <result file> [language id]\n");
        return 2;
    }
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    px::ImageDataBase().SetImageBasePath(px::skinFolder(programFolder));
    px::TKeyTrap::setLibraryFolder(programFolder);
    if (argc >= 5 && QByteArray(argv[2]) == "--run") {
        px::TkoLanguage language(nullptr, programFolder);
        language.SetLang(argc == 6 ? QString::fromLatin1(argv[5]) : QStringLiteral("0409"));
        return run(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    px::TkoLanguage language(nullptr, programFolder);
    language.SetLang(QString::fromLatin1(argv[2]));
    return shots(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));
}
