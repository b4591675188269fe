// Apply against the emulator process, checked from the emulator's log: the
// reports as the mouse received them, with their real pauses.
#include "tuner/apply/apply_sequence.h"

#include "core/services/ko_thread.h"
#include "emulator/log_line.h"
#include "emulator/process/emulator_process.h"
#include "platform/devnotify/emulated_notifier.h"
#include "platform/hid/emulated_backend.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <thread>

using namespace px;
using namespace px::testing;
using emulator::LogLine;

namespace {

std::int64_t nowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

std::vector<QString> textsShown(const DialogStandIn& dialog) {
    std::vector<QString> texts;
    for (const auto& shown : dialog.shown) texts.push_back(shown.text);
    return texts;
}

struct LoggedCommand {
    std::int64_t timeUs;
    SentCommand command;
};

// The feature reports the mouse received from `sinceUs` on, in order.
std::vector<LoggedCommand> receivedSince(const QString& folder, std::int64_t sinceUs) {
    std::vector<LoggedCommand> out;
    for (const LogLine& line : emulator::readLog(folder + QStringLiteral("/emulator.log"))) {
        if (line.timeUs < sinceUs || !line.toDevice || line.input || line.bytes.size() < 8) continue;
        out.push_back({line.timeUs, decodeReport(line.bytes)});
    }
    return out;
}

class ApplyOnTheEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator.start());
        setDeviceSleeper(nullptr);  // the protocol's real pauses
        // Mode 1 shows profile 3 at 500 Hz, mode 2 profile 5 at 1000 Hz.
        TDM& dm = *rig.dm;
        for (const auto& [profile, rate] : {std::pair{2, 500}, std::pair{4, 1000}}) {
            dm.SwitchToProfile(profile);
            dm.currentProfileInfo().view().configInfo().setReportRate(static_cast<std::uint16_t>(rate));
            dm.SaveBackToCurrentProfileInfo();
        }
        dm.profileSettingGroup().view().setProfileIndexOfProfileGroup(0, 2);
        dm.profileSettingGroup().view().setProfileIndexOfProfileGroup(1, 4);
        ASSERT_TRUE(dm.SwitchToProfileGroup(0));
    }
    void TearDown() override { TkoThread::WaitForIdle(); }

    px::testing::EmulatorProcess emulator;
    TunerRig rig{emulator::Memory{}, false};
    hid::EmulatedBackend backend{emulator.folder()};
    TkoHIDData hid{backend, TkoHIDData::readIncludeList(programDir() + QStringLiteral("/config.ini"))};
    TunerSettingsState state;
    TWindowsMouseSettings mouseSettings{rig.pointer};
    TApplySequence sequence{hid, *rig.dm, state, mouseSettings, rig.registryBackend};
};

}  // namespace

TEST_F(ApplyOnTheEmulator, TheMouseReceivesBothModesInOrderWithThePausesBetween) {
    SentryStandIn sentry;
    std::int64_t toldAt = 0;
    QString statusWhenTold;
    sentry.onMessage = [&](const ipc::Message&) {
        toldAt = nowUs();
        statusWhenTold = emulator.control(QStringLiteral("status"));
    };
    const std::int64_t start = nowUs();

    ASSERT_TRUE(sequence.ApplyToDevice());

    const std::vector<LoggedCommand> log = receivedSince(emulator.folder(), start);
    const auto find = [&](std::uint8_t code, std::uint16_t address = 0, std::size_t from = 0) -> std::size_t {
        for (std::size_t i = from; i < log.size(); ++i) {
            const SentCommand& c = log[i].command;
            if (c.code != code) continue;
            if ((code == kCommandWriteBlock || code == kCommandReadBlock) && c.address() != address) continue;
            return i;
        }
        ADD_FAILURE() << "command " << int(code) << " at " << address << " not received";
        return log.size() - 1;
    };
    ASSERT_GE(log.size(), 16u);
    const std::size_t open = find(kCommandWriteSession);
    const std::size_t selector = find(kCommandReadBlock, device_map::kSelector);
    const std::size_t table = find(kCommandReadBlock, device_map::kCpiTableMode1);
    const std::size_t map0 = find(kCommandWriteBlock, device_map::kButtonMapMode1);
    const std::size_t macros0 = find(kCommandWriteBlock, 1745);
    const std::size_t light0 = find(kCommandWriteBlock, device_map::kLedConfigMode1);
    const std::size_t cpi0 = find(kCommandWriteBlock, device_map::kCpiTableMode1);
    const std::size_t map1 = find(kCommandWriteBlock, device_map::kButtonMapMode2);
    const std::size_t macros1 = find(kCommandWriteBlock, 4049);
    const std::size_t light1 = find(kCommandWriteBlock, device_map::kLedConfigMode2);
    const std::size_t cpi1 = find(kCommandWriteBlock, device_map::kCpiTableMode2);
    const std::size_t rates = find(kCommandWriteBlock, device_map::kReportRates);
    const std::size_t mode = find(kCommandWriteBlock, device_map::kSelector);
    const std::size_t wheel = find(kCommandWriteBlock, device_map::kWheelLed);
    const std::size_t apply = find(kCommandApply);
    const std::size_t close = find(kCommandWriteSession, 0, open + 1);
    const std::vector<std::size_t> order = {open, selector, table, map0, macros0, light0, cpi0, map1,
                                            macros1, light1, cpi1, rates, mode, wheel, apply, close};
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(log[open].command.params[0], 0);
    EXPECT_EQ(log[close].command.params[0], 1);
    EXPECT_EQ(log[rates].command.payload, std::vector<std::uint8_t>{0x12});
    EXPECT_EQ(log[mode].command.payload, std::vector<std::uint8_t>{0});
    EXPECT_EQ(log[apply].command.params[0], 1);
    EXPECT_EQ(log[apply].command.params[1], 0);

    // Sentry heard of it after the apply command, inside the open session.
    EXPECT_GT(toldAt, log[apply].timeUs);
    EXPECT_LT(toldAt, log[close].timeUs);
    EXPECT_TRUE(statusWhenTold.contains(QStringLiteral("session=1"))) << statusWhenTold.toStdString();
    EXPECT_TRUE(statusWhenTold.contains(QStringLiteral("applies=1"))) << statusWhenTold.toStdString();

    // At least the pauses the protocol fixes.
    const auto gapMs = [&](std::size_t a, std::size_t b) { return (log[b].timeUs - log[a].timeUs) / 1000.0; };
    EXPECT_GE(gapMs(selector, table), 100);  // the level read
    EXPECT_GE(gapMs(table, map0), 150);      // 50 after the read, 100 before the first mode
    EXPECT_GE(gapMs(cpi0, map1), 100);       // before the second mode
    EXPECT_GE(gapMs(wheel, apply), 50);
    EXPECT_GE(gapMs(apply, close), 50);
    EXPECT_EQ(emulator.control(QStringLiteral("status")).contains(QStringLiteral("session=0")), true);
}

TEST_F(ApplyOnTheEmulator, UnpluggingInTheMiddleStopsTheSequenceAndTellsTheUser) {
    SentryStandIn sentry;
    DialogStandIn dialog;
    int pauses = 0;
    TApplySequence::Hooks hooks;
    hooks.wait = [&](std::chrono::milliseconds ms) {
        // The second pause is the one before the second mode.
        if (++pauses == 2) emulator.control(QStringLiteral("unplug"));
        std::this_thread::sleep_for(ms);
    };
    sequence.setHooks(hooks);
    const std::int64_t start = nowUs();

    EXPECT_FALSE(sequence.ApplyToDevice());

    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, apply_text::kDeviceFailed);
    EXPECT_TRUE(sentry.received.empty());
    for (const LoggedCommand& c : receivedSince(emulator.folder(), start))
        EXPECT_FALSE(c.command.isWrite(device_map::kButtonMapMode2));
    EXPECT_FALSE(sequence.busy());
}

namespace {

// A number of the emulator's status line ("applies=3" and the like).
int statusField(const QString& status, const QString& name) {
    for (const QString& word : status.split(QLatin1Char(' ')))
        if (word.startsWith(name + QLatin1Char('='))) return word.mid(name.size() + 1).toInt();
    ADD_FAILURE() << name.toStdString() << " not in " << status.toStdString();
    return -1;
}

// Requests the mouse answered so far: sets and gets alike.
int requestsAnswered(const QString& folder) {
    int n = 0;
    for (const LogLine& line : emulator::readLog(folder + QStringLiteral("/emulator.log"))) n += line.input ? 0 : 1;
    return n;
}

}  // namespace

// The mouse unplugged and plugged back at once as a report of a sequence
// reaches it (the emulator's "replug N"), with the device layer following
// plug changes and the notices coming in while the sequence lets events
// run, as in Tuner. From the second report on the power cycle ended the
// session: the sequence ends as an unplug there ends it, and none of its
// remaining reports reaches the mouse: no close is extra and no apply is
// counted that the old mouse did not take. The next sequence finds the
// mouse again.
TEST_F(ApplyOnTheEmulator, AMousePluggedBackAtAnyReportInsideTheSessionEndsTheSequenceAndTheNextOneFindsIt) {
    setDeviceSleeper([](std::chrono::milliseconds) {});
    devnotify::EmulatedNotifier notifier(emulator.folder());
    hid.FollowInterfaceChanges(notifier);
    ASSERT_TRUE(hid.keepsInterfaces());
    TApplySequence::Hooks hooks;
    hooks.wait = [](std::chrono::milliseconds) { QCoreApplication::processEvents(); };
    sequence.setHooks(hooks);
    SentryStandIn sentry;
    DialogStandIn dialog;

    using Outcome = TApplySequence::Outcome;
    struct Sequence {
        const char* what;
        std::function<Outcome()> run;
    };
    const Sequence sequences[] = {
        {"apply", [&] { return sequence.ApplyToDevice() ? Outcome::Done : Outcome::Failed; }},
        {"mode switch", [&] { return sequence.SwitchMode(rig.dm->profileGroupIndex() == 0 ? 1 : 0); }},
        {"profile switch", [&] { return sequence.SwitchProfile(3); }},
    };
    for (const Sequence& s : sequences) {
        // The reports of the sequence, counted on a run where nothing happens.
        const int answered = requestsAnswered(emulator.folder());
        ASSERT_EQ(s.run(), Outcome::Done) << s.what;
        const int reports = requestsAnswered(emulator.folder()) - answered;
        ASSERT_GE(reports, 4) << s.what;
        for (int at = 2; at <= reports; ++at) {
            SCOPED_TRACE(std::string(s.what) + ", plugged back as report " + std::to_string(at) + " of " + std::to_string(reports) +
                         " comes");
            dialog.shown.clear();
            const QString before = emulator.control(QStringLiteral("status"));
            ASSERT_EQ(emulator.control(QStringLiteral("replug %1").arg(at)), QStringLiteral("ok"));

            const Outcome outcome = s.run();

            // The last report is the close after the apply command: the
            // settings were taken, and the close that reaches no mouse is
            // told as not ended.
            const bool applied = at == reports;
            EXPECT_EQ(outcome, applied ? Outcome::Done : Outcome::Failed);
            EXPECT_EQ(textsShown(dialog),
                      std::vector<QString>{QString::fromLatin1(applied ? apply_text::kSessionNotClosed : apply_text::kDeviceFailed)});
            const QString after = emulator.control(QStringLiteral("status"));
            EXPECT_EQ(statusField(after, QStringLiteral("plugged")), 1);
            EXPECT_EQ(statusField(after, QStringLiteral("session")), 0) << after.toStdString();
            EXPECT_EQ(statusField(after, QStringLiteral("extra-closes")), statusField(before, QStringLiteral("extra-closes")))
                << after.toStdString();
            EXPECT_EQ(statusField(after, QStringLiteral("applies")), statusField(before, QStringLiteral("applies")) + (applied ? 1 : 0))
                << after.toStdString();
            EXPECT_FALSE(sequence.busy());

            // The mouse that came back is the mouse of the next sequence.
            dialog.shown.clear();
            EXPECT_EQ(s.run(), Outcome::Done);
            EXPECT_TRUE(dialog.shown.empty());
            const QString next = emulator.control(QStringLiteral("status"));
            EXPECT_EQ(statusField(next, QStringLiteral("session")), 0);
            EXPECT_EQ(statusField(next, QStringLiteral("extra-closes")), statusField(before, QStringLiteral("extra-closes")));
            EXPECT_EQ(statusField(next, QStringLiteral("applies")), statusField(after, QStringLiteral("applies")) + 1);
        }
    }
    setDeviceSleeper(nullptr);
}
