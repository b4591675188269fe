/*
 * Checks ApplicationFollower against a real state file. Values stored before construction must
 * reach Qt's style hints at once, and a later atomic rewrite of the file must reach them through
 * the event loop.
 */
#include "platform/input/application_follower.h"

#include "platform/registry/atomic_file.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QStyleHints>

using namespace px::input;

namespace {

void store(const QString& path, const QByteArray& text) {
    ASSERT_TRUE(px::files::writeFileAtomically(
                    path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.constData()),
                                                        static_cast<std::size_t>(text.size())))
                    .ok());
}

// Runs the event loop in slices of 20 ms until the condition holds, giving up after 10 seconds.
// The watcher's directoryChanged signal only arrives while events are processed.
bool eventually(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

TEST(ApplicationFollower, AppliesTheStoredValuesAndFollowsChangesMadeByAnotherProgram) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("follow"));
    const QString stateFile = folder + QStringLiteral("/pointer-settings");
    store(stateFile, "wheellines=7\ndoubleclick=640\n");

    ApplicationFollower follower(stateFile);
    // No event processing is needed: the constructor runs on the GUI thread, so reload sets the
    // hints directly.
    EXPECT_EQ(QGuiApplication::styleHints()->wheelScrollLines(), 7);
    EXPECT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 640);

    // Another program saves new values (replacing the file by a rename).
    store(stateFile, "wheellines=2\ndoubleclick=333\n");
    EXPECT_TRUE(eventually([] { return QGuiApplication::styleHints()->mouseDoubleClickInterval() == 333; }));
    // Checked without waiting, since the reload that set the interval set the wheel lines in the
    // same call.
    EXPECT_EQ(QGuiApplication::styleHints()->wheelScrollLines(), 2);
}
