// DIFxCmd.exe, the install tool of the driver package, shipped in each
// package folder:
//   DIFxCmd.exe /i <inf> [DRIVER_PACKAGE_SILENT] [DRIVER_PACKAGE_FORCE]
// run in the package folder. On the emulated machine (PX740_EMULATION) it
// logs its command line to <emulation>/machine/difxcmd.log and installs the
// package there. On any other machine there is nothing it can install: it
// says so and ends with a non-zero exit code.
//
// Exit codes: 0 installed for at least one device; 1 not an emulated
// machine; 2 bad command line; 3 unreadable package; 4 the installation
// failed; 5 no device of the package is present.
#include "tools/driver/driver_package.h"
#include "platform/emulation/emulation_folder.h"
#include "platform/setup/emulated_machine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int usage() {
    fprintf(stderr, "usage: DIFxCmd.exe /i <inf file> [DRIVER_PACKAGE_SILENT] [DRIVER_PACKAGE_FORCE]\n");
    return 2;
}

// One line per run, appended in one write so that runs never mix.
void logCommandLine(const QString& machineFolder, const QStringList& args) {
    QDir().mkpath(machineFolder);
    const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char('\t') + QDir::currentPath() +
                             QLatin1Char('\t') + args.join(QLatin1Char(' ')) + QLatin1Char('\n'))
                                .toUtf8();
    const int fd = ::open(QDir(machineFolder).filePath(QStringLiteral("difxcmd.log")).toLocal8Bit().constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, line.constData(), static_cast<std::size_t>(line.size())) < 0) {
        // The log is for the tests' eyes; the installation does not need it.
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);

    const auto emulation = px::emulation::selection();
    std::unique_ptr<px::setup::EmulatedMachine> machine;
    if (emulation.refused()) fprintf(stderr, "DIFxCmd: %s\n", qPrintable(emulation.problem));
    if (emulation.trusted()) {
        machine = std::make_unique<px::setup::EmulatedMachine>(emulation.folder);
        logCommandLine(machine->folder(), args);
    }

    if (args.size() < 2 || args[0].compare(QStringLiteral("/i"), Qt::CaseInsensitive) != 0) return usage();
    for (const QString& flag : args.mid(2))
        if (flag != QStringLiteral("DRIVER_PACKAGE_SILENT") && flag != QStringLiteral("DRIVER_PACKAGE_FORCE")) return usage();

    if (!machine) {
        fprintf(stderr, "DIFxCmd: nothing to install: this machine is not the system the driver package is for\n");
        return 1;
    }
    QString error;
    const auto package = px::driver::readDriverPackage(QDir::current().absoluteFilePath(args[1]), &error);
    if (!package) {
        fprintf(stderr, "DIFxCmd: %s\n", qPrintable(error));
        return 3;
    }
    const auto outcome = px::driver::installDriverPackage(*machine, *package, QDir::currentPath());
    if (!outcome.error.isEmpty()) fprintf(stderr, "DIFxCmd: %s\n", qPrintable(outcome.error));
    if (outcome.devices == 0 && !outcome.error.isEmpty()) return 4;
    if (outcome.devices == 0) {
        fprintf(stderr, "DIFxCmd: no device of the package is present\n");
        return 5;
    }
    return outcome.error.isEmpty() ? 0 : 4;
}
