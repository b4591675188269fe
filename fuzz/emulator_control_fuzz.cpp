// Control commands as any client of control.sock may send them, one per
// line: each is answered "ok ..." or "error ...", and none faults the
// emulator or reaches outside its memory.
#include "emulator/server/emulator_server.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Not started: the commands act on the mouse alone, with no folder.
    px::emulator::EmulatorServer server({});
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& command : input.split(QLatin1Char('\n'))) {
        const QString answer = server.control(command);
        if (answer != QStringLiteral("ok") && !answer.startsWith(QStringLiteral("ok ")) && !answer.startsWith(QStringLiteral("error ")))
            std::abort();
    }
    return 0;
}
