// The session bus is connected ahead only where the session names it: where
// none is known the bus library would fork a launcher from the program.
#include "tuner/frame/start_up_warm_up.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

// An empty regular file named bus is created, so the case with withBus shows that such a file in
// the runtime folder is enough for SessionBusKnown to count the bus as known.
TEST(StartUpWarmUp, ConnectsAheadOnlyToABusTheSessionNames) {
    const QString withBus = px::testing::makeTempDir(QStringLiteral("runtime-bus"));
    QFile socket(withBus + QStringLiteral("/bus"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    const QString withoutBus = px::testing::makeTempDir(QStringLiteral("runtime-none"));
    // known is the expected answer. An address alone makes it true, even beside a runtime folder
    // that holds no bus, and a runtime folder only counts when a bus lies in it.
    const struct {
        const char* what;
        QString address;
        QString runtime;
        bool known;
    } cases[] = {
        {"an address", QStringLiteral("unix:path=/run/user/1000/bus"), QString(), true},
        {"an address and a runtime folder without a bus", QStringLiteral("unix:path=/x"), withoutBus, true},
        {"the user bus in the runtime folder", QString(), withBus, true},
        {"a runtime folder without a bus", QString(), withoutBus, false},
        {"a runtime folder that does not exist", QString(), withoutBus + QStringLiteral("/gone"), false},
        {"nothing", QString(), QString(), false},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty environment, so only the variables it sets are seen. An
        // empty string in the table means the variable is left out, not set to an empty value.
        QProcessEnvironment environment;
        if (!c.address.isEmpty()) environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), c.address);
        if (!c.runtime.isEmpty()) environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), c.runtime);
        EXPECT_EQ(px::SessionBusKnown(environment), c.known) << c.what;
    }
}
