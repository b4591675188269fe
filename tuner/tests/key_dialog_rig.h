#pragma once
// What the key and fire dialog tests share: no hook library (a folder without
// it), the message dialog answered and counted, and acting on a dialog once
// its modal loop runs.

#include "core/services/key_trap.h"
#include "testing/sandbox.h"
#include "tuner/widgets/message_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <functional>

namespace px::testing {

struct KeyDialogRig {
    QStringList messages;
    MessageDialogResponder previous;

    KeyDialogRig() {
        TKeyTrap::setLibraryFolder(makeTempDir(QStringLiteral("no-hook-library")));
        previous = setMessageDialogResponder([this](TFrmMessageDialog& dialog) {
            messages << dialog.findChild<QLabel*>(QStringLiteral("LabelTitle"))->text() + QStringLiteral(": ") +
                            dialog.findChild<QLabel*>(QStringLiteral("LabelText"))->text();
            return TFrmMessageDialog::kResultOK;
        });
    }
    ~KeyDialogRig() {
        setMessageDialogResponder(std::move(previous));
        TKeyTrap::setLibraryFolder(QString());
    }

    // Runs `act` on the modal dialog of type D once it is shown.
    template <class D>
    static void whenShown(std::function<void(D&)> act) {
        QTimer::singleShot(0, [act] {
            if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) act(*dialog);
        });
    }
};

}  // namespace px::testing
