// Sentry, the program, on the real kernel: it finds the mouse in the real
// sysfs, reads its input reports from the vendor node while the pointer
// streams movement on the other interface, and hears the mouse go and come
// back from udevd's monitor.
#include "core/store/data_module.h"
#include "kernel_road/kernel_mouse.h"
#include "sentry/tests/sentry_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace px;
using namespace px::testing;

namespace {

const QString kShown = QStringLiteral("tray icon shown");
const QString kHidden = QStringLiteral("tray icon hidden");
constexpr int kDeadlineMs = 90000;

class SentryOnTheKernel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mouse.start());
        ASSERT_TRUE(sentry.startIn(KernelMouse::programEnvironment(), kDeadlineMs));
    }
    void TearDown() override {
        sentry.stop();
        if (pointer >= 0) ::close(pointer);
    }
    QString control(const QString& command) {
        const QString answer = mouse.control(command);
        EXPECT_TRUE(answer.startsWith(QStringLiteral("ok"))) << command.toStdString() << ": " << answer.toStdString();
        return answer;
    }

    // Opening the pointer's node starts the kernel polling it: movement
    // streams on interface 1 from then on.
    bool streamMovement() {
        const QStringList nodes = KernelMouse::nodes();
        if (nodes.size() != 2) return false;
        pointer = ::open(QFile::encodeName(nodes[1]).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (pointer < 0) return false;
        pollfd p{pointer, POLLIN, 0};
        std::uint8_t report[16];
        return ::poll(&p, 1, 20000) == 1 && ::read(pointer, report, sizeof report) == 7 && report[0] == 1;
    }

    KernelMouse mouse;
    SentryProcess sentry;
    int pointer = -1;
};

}  // namespace

TEST_F(SentryOnTheKernel, FollowsTheMousesModeAndButtonsWhileThePointerStreams) {
    ASSERT_TRUE(sentry.waitForLine(kShown));
    ASSERT_TRUE(streamMovement());

    // The mode button: input report 8 (1, mode) from the vendor node.
    control(QStringLiteral("mode"));
    EXPECT_TRUE(processEventsUntil([&] { return TDM().profileGroupIndex() == 1; }, kDeadlineMs));
    control(QStringLiteral("mode"));
    EXPECT_TRUE(processEventsUntil([&] { return TDM().profileGroupIndex() == 0; }, kDeadlineMs));

    // A button the profile gives a key index: input report 7.
    const QString answer = control(QStringLiteral("press 5"));
    control(QStringLiteral("release 5"));
    EXPECT_TRUE(processEventsUntil([&] { return sentry.log().contains("KeyIndex = "); }, kDeadlineMs))
        << answer.toStdString() << "\n"
        << sentry.log().toStdString();
    // The pointer went on streaming all along.
    std::uint8_t report[16];
    pollfd p{pointer, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 20000), 1);
    EXPECT_EQ(::read(pointer, report, sizeof report), 7);
}

TEST_F(SentryOnTheKernel, TheMouseGoingAndComingBackIsHeardFromUdevd) {
    ASSERT_TRUE(sentry.waitForLine(kShown));
    mouse.unplug();
    ASSERT_TRUE(sentry.waitForLine(kHidden));
    mouse.plug();
    ASSERT_TRUE(sentry.waitForLine(kShown, 2));
    // Its reader follows the new node: the mode button is heard again.
    control(QStringLiteral("mode"));
    EXPECT_TRUE(processEventsUntil([&] { return TDM().profileGroupIndex() == 1; }, kDeadlineMs));

    sentry.terminate();
    ASSERT_TRUE(sentry.waitForEnd(30000));
    EXPECT_EQ(sentry.process().exitCode(), 0);
}
