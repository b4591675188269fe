// The other process of the message and lock tests.
//
//   ipc_test_peer window <class> <folder>
//       listens as a window of <class>; every handled message is appended to
//       <folder>/handled as "<message> <wParam> <lParam>", an activation as
//       "activate". While <folder>/hold exists the handler does not return, as
//       a hung window would.
//   ipc_test_peer lock <name>
//       takes the single-instance lock <name> and keeps it until killed.
//   ipc_test_peer find <class>
//       prints "found" when a window of <class> answers, else "absent".
// Prints "ready" (or "refused") once it is set up.
#include "platform/ipc/single_instance.h"
#include "platform/ipc/window_messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void appendLine(const QString& path, const QByteArray& line) {
    QFile f(path);
    if (f.open(QIODevice::Append)) f.write(line + '\n');
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("window")) {
        const QString folder = args[3];
        const QString handled = folder + QStringLiteral("/handled");
        const QString hold = folder + QStringLiteral("/hold");
        px::ipc::Endpoint endpoint(args[2]);
        endpoint.setHandler([&](const px::ipc::Message& m) {
            // Held: a hung window runs no event loop, so this one only looks
            // at the file now and then. The test ends it if it never lets go.
            while (QFile::exists(hold)) QThread::msleep(10);
            // A handler that takes a moment: a sender that did not wait for
            // it would return before the line below is written.
            QThread::msleep(100);
            appendLine(handled, QByteArray::number(m.message) + ' ' + QByteArray::number(m.wParam) + ' ' +
                                    QByteArray::number(m.lParam));
        });
        endpoint.setActivateHandler([&] { appendLine(handled, "activate"); });
        if (!endpoint.listen()) {
            say("refused");
            return 1;
        }
        say("ready");
        return app.exec();
    }
    if (args.size() >= 3 && args[1] == QLatin1String("lock")) {
        px::ipc::SingleInstance lock(args[2]);
        if (!lock.tryAcquire()) {
            say("refused");
            return 1;
        }
        say("ready");
        return app.exec();
    }
    if (args.size() >= 3 && args[1] == QLatin1String("find")) {
        say(px::ipc::findWindow(args[2]) ? "found" : "absent");
        return 0;
    }
    say("usage: ipc_test_peer window <class> <folder> | lock <name> | find <class>");
    return 2;
}
