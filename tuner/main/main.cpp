// Tuner, the configuration program of the mouse.
#include "tuner/frame/termination_signals.h"
#include "tuner/frame/tuner_main_block.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Asked to stop by the session or a shell: end through the event loop
    // like every other end of the program.
    px::IgnoreBrokenPipes();
    px::TerminationSignals stop([] { QCoreApplication::exit(0); });
    return px::TunerMainBlock();
}
