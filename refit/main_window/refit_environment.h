#pragma once
// Where Refit finds what it works with: what the three programs share
// (core/services/program_environment.h; its program folder also holds the
// driver package folders), the machine, the real package tool and message
// box. A default-constructed environment is the real program's; tests and
// tools replace single members. The clock also times the debounce of
// arrivals and the close countdown.

#include "core/services/program_environment.h"
#include "refit/installer/driver_installer.h"

#include <QString>

#include <chrono>
#include <functional>

namespace px {

namespace setup {
class Machine;
}

struct RefitEnvironment : ProgramEnvironment {
    // Null: the process's machine.
    setup::Machine* machine = nullptr;
    // DISCARD's question; true for Yes. Empty: the real message box.
    std::function<bool()> confirmDiscard;
    // Empty: the package tool runs as a program, the pause really sleeps.
    std::function<TDriverInstaller::ToolEnd(const QString& program, const QString& parameters, const QString& folder)> runTool;
    std::function<void(std::chrono::milliseconds)> sleep;
};

}  // namespace px
