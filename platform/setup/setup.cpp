#include "platform/setup/setup.h"

#include "platform/setup/emulated_machine.h"
#include "platform/setup/linux_machine.h"

#include "platform/emulation/emulation_folder.h"

namespace px::setup {

std::unique_ptr<Machine> machineForEnvironment() {
    const auto chosen = emulation::selection();
    if (chosen.trusted()) return std::make_unique<EmulatedMachine>(chosen.folder);
    // An emulation folder that cannot be trusted is never written: this
    // machine is used instead, which is not the system the driver is for.
    return std::make_unique<LinuxMachine>();
}

Machine& systemMachine() {
    static const std::unique_ptr<Machine> machine = machineForEnvironment();
    return *machine;
}

bool containsName(const QStringList& names, const QString& name) { return names.contains(name, Qt::CaseInsensitive); }

QStringList withFilter(const QStringList& filters, const QString& name) {
    QStringList out = filters;
    if (!containsName(out, name)) out << name;
    return out;
}

}  // namespace px::setup
