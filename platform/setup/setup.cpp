#include "platform/setup/setup.h"

#include "platform/setup/emulated_machine.h"
#include "platform/setup/linux_machine.h"

#include <cstdlib>

namespace px::setup {

Machine& systemMachine() {
    static const std::unique_ptr<Machine> machine = []() -> std::unique_ptr<Machine> {
        const char* folder = std::getenv(kEmulationVariable);
        if (folder && *folder) return std::make_unique<EmulatedMachine>(QString::fromLocal8Bit(folder));
        return std::make_unique<LinuxMachine>();
    }();
    return *machine;
}

bool containsName(const QStringList& names, const QString& name) { return names.contains(name, Qt::CaseInsensitive); }

QStringList withFilter(const QStringList& filters, const QString& name) {
    QStringList out = filters;
    if (!containsName(out, name)) out << name;
    return out;
}

}  // namespace px::setup
