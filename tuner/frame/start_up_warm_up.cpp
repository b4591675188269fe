#include "tuner/frame/start_up_warm_up.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QThreadPool>

namespace px {

void StartFontWarmUp() {
    QThreadPool::globalInstance()->start([] {
        // Measuring a digit with the application's font loads the database
        // and the face every control starts with.
        const QFontMetrics metrics{QFont()};
        (void)metrics.horizontalAdvance(QLatin1Char('0'));
    });
}

void StartSessionBusWarmUp() {
    if (!SessionBusKnown(QProcessEnvironment::systemEnvironment())) return;
    QThreadPool::globalInstance()->start([] { (void)QDBusConnection::sessionBus(); });
}

bool SessionBusKnown(const QProcessEnvironment& environment) {
    if (!environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty()) return true;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

}  // namespace px
