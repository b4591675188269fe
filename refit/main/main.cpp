// Refit, the driver updater of the mouse.
#include "refit/main_window/refit_main_block.h"
#include "platform/signals/termination_signals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    px::IgnoreBrokenPipes();
    return px::RefitMainBlock();
}
