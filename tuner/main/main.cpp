// Tuner, the configuration program of the mouse.
#include "platform/memory/start_up_heap.h"
#include "platform/signals/termination_signals.h"
#include "tuner/frame/tuner_main_block.h"

#include <QApplication>

namespace {

// About what the start-up allocates before the window is on the screen
// (its stores, its controls, the skin and its background picture, the
// fonts), with room to spare.
constexpr std::size_t kStartUpHeapBytes = std::size_t{16} << 20;

}  // namespace

int main(int argc, char** argv) {
    // Before Qt allocates anything.
    px::memory::StartUpHeap startUpHeap(kStartUpHeapBytes);
    QApplication app(argc, argv);
    // Asked to stop by the session or a shell: end through the event loop
    // like every other end of the program.
    px::IgnoreBrokenPipes();
    px::TerminationSignals stop([] { QCoreApplication::exit(0); });
    px::TunerEnvironment environment;
    environment.endRequested = &px::TerminationSignals::received;
    environment.startUpEnded = [&startUpHeap] { startUpHeap.release(); };
    return px::TunerMainBlock(environment);
}
