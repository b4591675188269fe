// px740-emulator: the emulated mouse, for machines without the real one.
//
//   px740-emulator [--layout vendor|mouse+vendor|mouse,vendor] [--unplugged]
//                  [--driver NAME]... [--no-driver]
//                  [--usb [--udc NAME] [--vendor-interface 0|1]] FOLDER
//       serves the mouse on FOLDER (set PX740_EMULATION=FOLDER for the
//       programs) until SIGTERM; prints "ready" once the sockets are open.
//       The emulated filter driver serves the device name velmar00001, or
//       the names given with --driver, or none with --no-driver. With --usb
//       the mouse is also a USB device on a UDC (the first, or NAME), made
//       through configfs and FunctionFS: for a guest kernel with dummy_hcd.
//       Its vendor collection is on interface 0 and the pointer on 1, or
//       the other way round with --vendor-interface 1, as on many mice.
//   px740-emulator --control FOLDER COMMAND...
//       sends one control command to the emulator serving FOLDER and prints
//       its answer; the exit code is 0 for "ok".
#include "emulator/server/emulator_server.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

int usage() {
    fprintf(stderr,
            "usage: px740-emulator [--layout vendor|mouse+vendor|mouse,vendor] [--unplugged]\n"
            "                     [--driver NAME]... [--no-driver]\n"
            "                     [--usb [--udc NAME] [--vendor-interface 0|1]] FOLDER\n"
            "       px740-emulator --control FOLDER COMMAND...\n"
            "commands: plug, unplug, press N, release N, cpi, mode, input HEX, fail N, garble N,\n"
            "          replug N, dump [ADDRESS LENGTH], status, quit\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    if (!args.isEmpty() && args[0] == QStringLiteral("--control")) {
        if (args.size() < 3) return usage();
        const QString answer = px::emulator::sendControlCommand(QDir(args[1]).absolutePath(), args.mid(2).join(QLatin1Char(' ')));
        printf("%s\n", qPrintable(answer));
        return answer == QStringLiteral("ok") || answer.startsWith(QStringLiteral("ok ")) ? 0 : 1;
    }

    px::emulator::ServerOptions options;
    bool driverNamed = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--unplugged")) {
            options.plugged = false;
        } else if (args[i] == QStringLiteral("--driver") && i + 1 < args.size()) {
            // The first --driver replaces the default device name.
            if (!driverNamed) options.driverNames.clear();
            driverNamed = true;
            options.driverNames << args[++i];
        } else if (args[i] == QStringLiteral("--usb")) {
            options.usb = true;
        } else if (args[i] == QStringLiteral("--udc") && i + 1 < args.size()) {
            options.udc = args[++i];
        } else if (args[i] == QStringLiteral("--vendor-interface") && i + 1 < args.size()) {
            const QString number = args[++i];
            if (number != QStringLiteral("0") && number != QStringLiteral("1")) return usage();
            options.usbVendorInterface = static_cast<std::uint8_t>(number.toInt());
        } else if (args[i] == QStringLiteral("--no-driver")) {
            driverNamed = true;
            options.driverNames.clear();
        } else if (args[i] == QStringLiteral("--layout") && i + 1 < args.size()) {
            const auto layout = px::emulator::layoutFromName(args[++i]);
            if (!layout) return usage();
            options.layout = *layout;
        } else if (options.folder.isEmpty() && !args[i].startsWith(QStringLiteral("--"))) {
            options.folder = QDir(args[i]).absolutePath();
        } else {
            return usage();
        }
    }
    if (options.folder.isEmpty()) return usage();
    // A new folder is the user's alone; an existing one is checked by the server.
    if (!QDir(options.folder).exists() &&
        (!QDir().mkpath(options.folder) ||
         !QFile::setPermissions(options.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))) {
        fprintf(stderr, "px740-emulator: cannot create %s\n", qPrintable(options.folder));
        return 1;
    }

    px::emulator::EmulatorServer server(options);
    QString error;
    if (!server.start(&error)) {
        fprintf(stderr, "px740-emulator: %s\n", qPrintable(error));
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    return server.run();
}
