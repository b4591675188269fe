// Sentry, the program, on its real backends against the stand-in kernel,
// for the one thing the kernel road (kernel_road/) cannot give: the filter
// driver's control device, which no Linux kernel has. The stand-in answers
// it with the emulator's driver endpoint, which logs each request.
#include "core/store/data_module.h"
#include "emulator/server/driver_log.h"
#include "emulator/process/emulator_process.h"
#include "hidraw_road/standin_kernel.h"
#include "platform/ipc/window_messages.h"
#include "sentry/driver/ko_std_command.h"
#include "sentry/tests/sentry_process.h"
#include "testing/event_loop.h"
#include "testing/sandbox_programs.h"

#include <gtest/gtest.h>

using namespace px;
using namespace px::testing;

namespace {

const QString kShown = QStringLiteral("tray icon shown");
const QString kHidden = QStringLiteral("tray icon hidden");

class SentryOnTheHidrawRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator.start());
        kernel.addKeyboard();
        kernel.addMouse();
        kernel.addDriverNode(QStringLiteral("velmar00001"), {{IOCTL_SET_CPI_UNIT, CPI_UNIT::kSize}, {IOCTL_SET_CURRENT_CPI, 2}});
        ASSERT_TRUE(sentry.startIn(kernel.programEnvironment()));
    }
    void TearDown() override {
        sentry.stop();
        // A Tuner that Sentry started on the plug is not ours to leave
        // behind: asked to go when its window is up, ended in any case (it
        // may still be starting, with no window to ask).
        if (ipc::findWindow(QStringLiteral("TPX740CfgMain"))) {
            ipc::postMessage(QStringLiteral("TPX740CfgMain"), {ipc::WM_MONITOR_EXIT, 0, 0});
            processEventsUntil([] { return !ipc::findWindow(QStringLiteral("TPX740CfgMain")); }, 10000);
        }
        endSandboxPrograms({QStringLiteral("Tuner"), QStringLiteral("Sentry")});
    }

    std::vector<emulator::DriverLogLine> driverLog(std::uint32_t code) const {
        std::vector<emulator::DriverLogLine> out;
        for (auto& l : emulator::readDriverLog(emulator.folder() + QStringLiteral("/driver.log")))
            if (l.code == code) out.push_back(l);
        return out;
    }
    QString control(const QString& command) {
        const QString answer = emulator.control(command);
        EXPECT_TRUE(answer.startsWith(QStringLiteral("ok"))) << command.toStdString() << ": " << answer.toStdString();
        return answer;
    }

    px::testing::EmulatorProcess emulator;
    StandInKernel kernel{emulator.folder()};
    SentryProcess sentry;
};

std::uint16_t needApply(const emulator::DriverLogLine& l) { return static_cast<std::uint16_t>(l.bytes.at(2) | (l.bytes.at(3) << 8)); }

}  // namespace

TEST_F(SentryOnTheHidrawRoad, FollowsTheMousesModeAndLevelChangesToTheDriver) {
    ASSERT_TRUE(sentry.waitForLine(kShown));
    // The record Sentry fills from the profile and the level it read from
    // the mouse reaches the driver through its control device.
    ASSERT_TRUE(processEventsUntil([&] { return !driverLog(IOCTL_SET_CPI_UNIT).empty(); }, 10000));
    const auto first = driverLog(IOCTL_SET_CPI_UNIT).front();
    EXPECT_EQ(first.bytes.size(), CPI_UNIT::kSize);
    EXPECT_EQ(first.result, 0u);
    EXPECT_EQ(needApply(first), 1);

    // The mode button: input report 8 (1, mode) from the node.
    const std::size_t unitsBefore = driverLog(IOCTL_SET_CPI_UNIT).size();
    control(QStringLiteral("mode"));
    ASSERT_TRUE(processEventsUntil([&] { return TDM().profileGroupIndex() == 1; }, 10000));
    ASSERT_TRUE(processEventsUntil([&] { return driverLog(IOCTL_SET_CPI_UNIT).size() > unitsBefore; }, 10000));

    // The CPI button: input report 8 (2, level); the level goes to the driver.
    const QString answer = control(QStringLiteral("cpi"));
    ASSERT_TRUE(answer.startsWith(QStringLiteral("ok 0802"))) << answer.toStdString();
    const std::uint8_t level = static_cast<std::uint8_t>(answer.mid(7, 2).toUInt(nullptr, 16));
    ASSERT_TRUE(processEventsUntil([&] { return !driverLog(IOCTL_SET_CURRENT_CPI).empty(); }, 10000));
    const auto sent = driverLog(IOCTL_SET_CURRENT_CPI);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{level, 0}));
    EXPECT_EQ(sent[0].result, 0u);
}
