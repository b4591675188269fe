#include "tuner/apply/apply_sequence.h"

#include "core/device/device_encoders.h"
#include "core/services/ko_thread.h"
#include "platform/registry/atomic_file.h"
#include "tuner/preset/profile_transfer.h"
#include "tuner/tests/profile_file_helpers.h"
#include "tuner/tests/tuner_rig.h"
#include "platform/devnotify/device_notifier.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <map>

using namespace px;
using namespace px::testing;

namespace {

// The sequences on the mouse model, with every pause recorded instead of
// slept.
class ApplySequenceTest : public ::testing::Test {
protected:
    explicit ApplySequenceTest(const emulator::Memory& memory = emulator::Memory{}) : rig(memory) {}

    void SetUp() override {
        TApplySequence::Hooks hooks;
        hooks.wait = rig.recordPause();
        hooks.refreshPages = [this](void*, int size) { refreshes.push_back(size); };
        sequence.setHooks(hooks);
    }
    void TearDown() override { TkoThread::WaitForIdle(); }

    // Mode 0 shows profile 2 at 500 Hz with a red light, mode 1 profile 4 at
    // 1000 Hz with a blue one; the current profile is that of mode 0.
    void setUpTwoModes() {
        TDM& dm = *rig.dm;
        const auto edit = [&](int profile, std::uint16_t rate, std::uint8_t r, std::uint8_t b, std::int32_t levels) {
            dm.SwitchToProfile(profile);
            auto config = dm.currentProfileInfo().view().configInfo();
            config.setReportRate(rate);
            config.ledConfig().setR(r);
            config.ledConfig().setG(0);
            config.ledConfig().setB(b);
            config.setCPILevel(static_cast<std::uint16_t>(levels));
            dm.SaveBackToCurrentProfileInfo();
        };
        edit(2, 500, 255, 0, 3);
        edit(4, 1000, 0, 255, 2);
        auto group = dm.profileSettingGroup().view();
        group.setProfileIndexOfProfileGroup(0, 2);
        group.setProfileIndexOfProfileGroup(1, 4);
        ASSERT_TRUE(dm.SwitchToProfileGroup(0));
    }

    const SentCommand* writeAt(std::uint16_t address) const {
        for (const SentCommand& c : rig.device->sent)
            if (c.isWrite(address)) return &c;
        return nullptr;
    }

    TunerRig rig;
    TkoHIDData hid{rig.backend, {}};
    TunerSettingsState state;
    TWindowsMouseSettings mouseSettings{rig.pointer};
    TApplySequence sequence{hid, *rig.dm, state, mouseSettings, rig.registryBackend};
    std::vector<int> refreshes;
};

// The mouse's memory with a level chosen on the mouse: level 2 of the first
// mode.
emulator::Memory memoryWithLevel2() {
    emulator::Memory m{};
    m[device_map::kCpiTableMode1 + 1] = 2;
    return m;
}

// A sequence of its own on a fresh mouse and fresh stores, every pause
// recorded.
struct FreshSequence {
    explicit FreshSequence(const emulator::Memory& memory = emulator::Memory{}) : rig(memory) {
        TApplySequence::Hooks hooks;
        hooks.wait = rig.recordPause();
        sequence.setHooks(hooks);
    }
    TunerRig rig;
    TkoHIDData hid{rig.backend, {}};
    TunerSettingsState state;
    TWindowsMouseSettings settings{rig.pointer};
    TApplySequence sequence{hid, *rig.dm, state, settings, rig.registryBackend};
};

class ApplyWithLevel : public ApplySequenceTest {
protected:
    ApplyWithLevel() : ApplySequenceTest(memoryWithLevel2()) {}
};

}  // namespace

TEST_F(ApplyWithLevel, WritesBothModesInOneSessionInTheProtocolOrder) {
    setUpTwoModes();
    SentryStandIn sentry;
    ASSERT_TRUE(sentry.listening);
    int sentAtMessage = -1;
    sentry.onMessage = [&](const ipc::Message&) {
        sentAtMessage = static_cast<int>(rig.device->sent.size());
        // Sentry is told inside Tuner's open session, after the apply command.
        EXPECT_EQ(rig.model->sessionDepth(), 1);
        EXPECT_EQ(rig.model->applyCount(), 1);
    };

    ASSERT_TRUE(sequence.ApplyToDevice());

    struct Expected {
        std::uint8_t code;
        std::uint16_t address;  // block commands
        std::array<std::uint8_t, 2> params;  // other commands
    };
    const std::vector<Expected> expected = {
        {kCommandWriteSession, 0, {0, 0}},
        {kCommandReadBlock, device_map::kSelector, {}},
        {kCommandReadBlock, device_map::kCpiTableMode1, {}},
        {kCommandWriteBlock, device_map::kButtonMapMode1, {}},
        {kCommandWriteBlock, 1745, {}},  // the fifth macro block, always written
        {kCommandWriteBlock, device_map::kLedConfigMode1, {}},
        {kCommandWriteBlock, device_map::kCpiTableMode1, {}},
        {kCommandWriteBlock, device_map::kButtonMapMode2, {}},
        {kCommandWriteBlock, 4049, {}},
        {kCommandWriteBlock, device_map::kLedConfigMode2, {}},
        {kCommandWriteBlock, device_map::kCpiTableMode2, {}},
        {kCommandWriteBlock, device_map::kReportRates, {}},
        {kCommandWriteBlock, device_map::kSelector, {}},
        {kCommandWriteBlock, device_map::kWheelLed, {}},
        {kCommandApply, 0, {1, 0}},
        {kCommandWriteSession, 0, {1, 0}},
    };
    const auto& sent = rig.device->sent;
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].code, expected[i].code) << i;
        if (expected[i].code == kCommandWriteBlock || expected[i].code == kCommandReadBlock) {
            EXPECT_EQ(sent[i].address(), expected[i].address) << i;
        } else {
            EXPECT_EQ(sent[i].params[0], expected[i].params[0]) << i;
            EXPECT_EQ(sent[i].params[1], expected[i].params[1]) << i;
        }
    }
    EXPECT_EQ(writeAt(device_map::kReportRates)->payload, std::vector<std::uint8_t>{0x12});
    EXPECT_EQ(writeAt(device_map::kSelector)->payload, std::vector<std::uint8_t>{0});
    // Between the apply command and the closing of the session.
    EXPECT_EQ(sentAtMessage, 15);
    ASSERT_EQ(sentry.received.size(), 1u);
    EXPECT_EQ(sentry.received[0], (ipc::Message{ipc::WM_SETTINGS_APPLIED, 0, 0}));
    EXPECT_EQ(rig.model->sessionDepth(), 0);

    // The level read: 100 and 50 ms; each slot 100 ms before it is encoded;
    // 50 ms before and after the apply command and after the session closed.
    EXPECT_EQ(rig.pauses, (std::vector<int>{100, 50, 100, 100, 50, 50, 50}));
}

TEST_F(ApplyWithLevel, EachModeCarriesItsOwnProfileAndTheStoredProfilesStayAsTheyAre) {
    setUpTwoModes();
    auto profile2 = std::make_unique<TMOUSEPROFILEINFO>();
    auto profile4 = std::make_unique<TMOUSEPROFILEINFO>();
    rig.dm->ReadProfileInfo(*profile2, 2);
    rig.dm->ReadProfileInfo(*profile4, 4);

    ASSERT_TRUE(sequence.ApplyToDevice());

    // Light: inverted colours in the mouse's order (green, blue, red).
    EXPECT_EQ(writeAt(device_map::kLedConfigMode1)->payload[0], 255);
    EXPECT_EQ(writeAt(device_map::kLedConfigMode1)->payload[1], 255);
    EXPECT_EQ(writeAt(device_map::kLedConfigMode1)->payload[2], 0);
    EXPECT_EQ(writeAt(device_map::kLedConfigMode2)->payload[1], 0);
    EXPECT_EQ(writeAt(device_map::kLedConfigMode2)->payload[2], 255);
    // The CPI tables' level counts; the first mode's level as the mouse had it.
    EXPECT_EQ(writeAt(device_map::kCpiTableMode1)->payload[0], 3);
    EXPECT_EQ(writeAt(device_map::kCpiTableMode1)->payload[1], 2);
    EXPECT_EQ(writeAt(device_map::kCpiTableMode2)->payload[0], 2);

    // In every mode the fourth and fifth buttons trade functions, there are
    // eight buttons and the eighth is function type 13.
    for (std::uint16_t address : {device_map::kButtonMapMode1, device_map::kButtonMapMode2}) {
        const std::vector<std::uint8_t>& map = writeAt(address)->payload;
        ASSERT_EQ(map.size(), device_map::kButtonMapSize);
        EXPECT_EQ(map[0], 8) << address;
        EXPECT_EQ(map[1 + 4 * 3], FunctionType::kForward) << address;
        EXPECT_EQ(map[1 + 4 * 4], FunctionType::kBack) << address;
        EXPECT_EQ(map[1 + 4 * 7], FunctionType::kEighthButton) << address;
    }
    auto after = std::make_unique<TMOUSEPROFILEINFO>();
    rig.dm->ReadProfileInfo(*after, 4);
    EXPECT_EQ(*after, *profile4);
    rig.dm->ReadProfileInfo(*after, 2);
    // Only the level read from the mouse changed, in memory.
    EXPECT_EQ(after->view().configInfo().currentCPIIndex(), 2);
    after->view().configInfo().setCurrentCPIIndex(profile2->view().configInfo().currentCPIIndex());
    EXPECT_EQ(*after, *profile2);
    EXPECT_EQ(state.FPreSavedLedConfig.view().r(), 255);
}

TEST(ApplyLevelRead, TheMousesLevelIsTakenOnlyWhenItIsOneOfTheTenLevels) {
    struct Case {
        std::uint8_t onTheMouse;  // the level byte of the first mode's table
        int expected;             // -1: the profile keeps its own
    };
    for (const Case c : {Case{2, 2}, Case{9, 9}, Case{10, -1}, Case{200, -1}}) {
        SCOPED_TRACE(int(c.onTheMouse));
        emulator::Memory memory{};
        memory[device_map::kCpiTableMode1 + 1] = c.onTheMouse;
        TunerRig rig(memory);
        TkoHIDData hid(rig.backend, {});
        TunerSettingsState state;
        TWindowsMouseSettings settings(rig.pointer);
        TApplySequence sequence(hid, *rig.dm, state, settings, rig.registryBackend);
        TApplySequence::Hooks hooks;
        hooks.wait = rig.recordPause();
        sequence.setHooks(hooks);
        const auto config = rig.dm->currentProfileInfo().view().configInfo();
        const int own = config.currentCPIIndex();
        ASSERT_NE(own, 2);
        ASSERT_NE(own, 9);

        ASSERT_TRUE(sequence.ApplyToDevice());

        EXPECT_EQ(config.currentCPIIndex(), c.expected < 0 ? own : c.expected);
        TkoThread::WaitForIdle();
    }
}

TEST(ApplyLevelRead, AReadThatFailsOrIsNotEchoedKeepsTheProfilesLevelAndApplyGoesOn) {
    // Requests counted from 0: open, the selector read (set, get), the table
    // read (set, get), then the first mode's writes.
    struct Case {
        const char* what;
        int failing;     // -1: none
        bool echoes;     // the mouse echoes the read's header
        int expected;    // -1: the profile keeps its own level
        int garbled = 0; // answers garbled from the selector's on
    };
    for (const Case c : {Case{"the selector's request", 1, true, -1}, Case{"the selector's answer", 2, true, -1},
                         Case{"the table's request", 3, true, -1}, Case{"the table's answer", 4, true, -1},
                         Case{"answers without the header", -1, false, 2}, Case{"a garbled selector", -1, true, -1, 1},
                         Case{"a garbled selector and table", -1, true, -1, 2}}) {
        SCOPED_TRACE(c.what);
        FreshSequence fresh(memoryWithLevel2());
        TunerRig& rig = fresh.rig;
        TApplySequence& sequence = fresh.sequence;
        DialogStandIn dialog;
        rig.device->failRequest = c.failing;
        rig.model->setEchoesHeader(c.echoes);
        rig.model->garbleNextAnswers(c.garbled);
        const auto config = rig.dm->currentProfileInfo().view().configInfo();
        const int own = config.currentCPIIndex();
        ASSERT_NE(own, 2);

        EXPECT_TRUE(sequence.ApplyToDevice());

        EXPECT_TRUE(dialog.shown.empty());
        EXPECT_EQ(config.currentCPIIndex(), c.expected < 0 ? own : c.expected);
        EXPECT_EQ(rig.model->applyCount(), 1);
        EXPECT_EQ(rig.model->sessionDepth(), 0);
        // A garbled selector sends no read to either mode's table.
        if (c.garbled > 0) {
            const auto tableRead = std::find_if(rig.device->sent.begin(), rig.device->sent.end(),
                                                [](const SentCommand& sent) { return sent.code == kCommandReadBlock && sent.length() == 32; });
            EXPECT_EQ(tableRead, rig.device->sent.end());
        }
        bool slot0 = false, slot1 = false;
        for (const SentCommand& sent : rig.device->sent) {
            slot0 |= sent.isWrite(device_map::kCpiTableMode1);
            slot1 |= sent.isWrite(device_map::kCpiTableMode2);
        }
        EXPECT_TRUE(slot0 && slot1);
        TkoThread::WaitForIdle();
    }
}

TEST_F(ApplySequenceTest, SavesEverythingAndAppliesThePointerSettingsBeforeWriting) {
    state.SettingsChanged = true;
    rig.dm->currentProfileInfo().view().configInfo().setPointerSpeed(17);
    FillPointerSettingsBlock(state.PointerSettingsBlock, rig.dm->currentProfileInfo());
    state.PointerSettingsBlock.view().setAccelerationLevel(2);

    ASSERT_TRUE(sequence.ApplyToDevice());
    TkoThread::WaitForIdle();

    EXPECT_FALSE(state.SettingsChanged);
    const std::vector<std::uint8_t> stored = rig.registryValue(defaultProfileFileName(0));
    ASSERT_EQ(stored.size(), TMOUSEPROFILEINFO::kSize);
    EXPECT_EQ(TMOUSEPROFILEINFO::fromBytes(std::span<const std::uint8_t, TMOUSEPROFILEINFO::kSize>(stored.data(), stored.size()))
                  .view().configInfo().pointerSpeed(), 17);
    const input::PointerState pointer = rig.pointer.current();
    EXPECT_EQ(pointer.speed, 17);
    EXPECT_EQ(pointer.acceleration, (input::MouseAcceleration{4, 6, 2}));
}

TEST_F(ApplySequenceTest, WithoutTheMouseSavesWarnsAndSendsNothing) {
    rig.unplug();
    DialogStandIn dialog;
    state.SettingsChanged = true;
    rig.dm->currentProfileInfo().view().configInfo().setVWheelSpeed(7);
    FillPointerSettingsBlock(state.PointerSettingsBlock, rig.dm->currentProfileInfo());

    EXPECT_FALSE(sequence.ApplyToDevice());
    TkoThread::WaitForIdle();

    EXPECT_TRUE(rig.device->sent.empty());
    EXPECT_EQ(rig.device->requests, 0);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].title, "Warning");
    EXPECT_EQ(dialog.shown[0].text, "    Please connect your mouse device before apply new settings!");
    EXPECT_EQ(dialog.shown[0].text1, "");
    EXPECT_FALSE(state.SettingsChanged);
    EXPECT_EQ(rig.pointer.current().wheelScrollLines, 7);
    const auto stored = rig.registryValue(defaultProfileFileName(0));
    ASSERT_EQ(stored.size(), TMOUSEPROFILEINFO::kSize);
    EXPECT_TRUE(QFile::exists(rig.dm->GetProfilesFolder() + "/" + defaultProfileFileName(0)));
}

TEST_F(ApplySequenceTest, AFailedReportStopsTheSequenceClosesTheSessionAndTellsTheUser) {
    // Requests counted from 0: open, the selector read (set, get), the table
    // read (set, get), then the first mode's writes.
    struct Case {
        const char* what;
        int failing;
    };
    for (const Case c : {Case{"opening the session", 0}, Case{"the first button map", 5},
                         Case{"the second mode's light", 11}, Case{"the apply command", 16}}) {
        SCOPED_TRACE(c.what);
        TunerRig local;
        TkoHIDData localHid(local.backend, {});
        TunerSettingsState localState;
        TWindowsMouseSettings localSettings(local.pointer);
        TApplySequence localSequence(localHid, *local.dm, localState, localSettings, local.registryBackend);
        TApplySequence::Hooks hooks;
        hooks.wait = local.recordPause();
        localSequence.setHooks(hooks);
        SentryStandIn sentry;
        DialogStandIn dialog;
        local.device->failRequest = c.failing;

        EXPECT_FALSE(localSequence.ApplyToDevice());

        ASSERT_FALSE(local.device->sent.empty());
        const SentCommand& last = local.device->sent.back();
        EXPECT_EQ(last.code, kCommandWriteSession);
        EXPECT_EQ(last.params[0], 1);
        EXPECT_EQ(local.device->requests, c.failing + 2);  // nothing after the failure but the close
        EXPECT_EQ(local.model->applyCount(), 0);
        EXPECT_EQ(local.model->sessionDepth(), 0);
        ASSERT_EQ(dialog.shown.size(), 1u);
        EXPECT_EQ(dialog.shown[0].text, apply_text::kDeviceFailed);
        EXPECT_TRUE(sentry.received.empty());
        TkoThread::WaitForIdle();
    }
}

TEST(ApplyClose, ASessionNotClosedAfterTheApplyCommandIsToldAsSuchAndApplyHasWorked) {
    int reports = 0;  // of a whole Apply, the close last
    {
        FreshSequence fresh;
        ASSERT_TRUE(fresh.sequence.ApplyToDevice());
        reports = fresh.rig.device->requests;
        TkoThread::WaitForIdle();
    }
    struct Case {
        const char* what;
        bool twice;  // the close refused again when tried once more: the mouse went after its apply command
    };
    for (const Case c : {Case{"refused once", false}, Case{"refused twice", true}}) {
        SCOPED_TRACE(c.what);
        FreshSequence fresh;
        TunerRig& rig = fresh.rig;
        SentryStandIn sentry;
        DialogStandIn dialog;
        if (c.twice) {
            rig.device->afterRequest = [&](int request) {
                if (request == reports - 2) rig.unplug();
            };
        } else {
            rig.device->failRequest = reports - 1;
        }
        const auto light = rig.dm->currentProfileInfo().view().configInfo().ledConfig();

        EXPECT_TRUE(fresh.sequence.ApplyToDevice());

        EXPECT_EQ(rig.model->applyCount(), 1);
        if (c.twice) {
            ASSERT_EQ(dialog.shown.size(), 1u);
            EXPECT_EQ(dialog.shown[0].text, apply_text::kSessionNotClosed);
        } else {
            EXPECT_EQ(rig.device->requests, reports + 1);
            EXPECT_EQ(rig.device->sent.back().code, kCommandWriteSession);
            EXPECT_EQ(rig.device->sent.back().params[0], 1);
            EXPECT_EQ(rig.model->sessionDepth(), 0);
            EXPECT_TRUE(dialog.shown.empty());
        }
        EXPECT_TRUE(std::ranges::equal(fresh.state.FPreSavedLedConfig.bytes(), light.bytes()));
        QCoreApplication::processEvents();
        EXPECT_EQ(sentry.received.size(), 1u);
        TkoThread::WaitForIdle();
    }
}

TEST_F(ApplySequenceTest, UnpluggingInTheMiddleStopsAndTellsTheUser) {
    DialogStandIn dialog;
    rig.device->afterRequest = [this](int request) {
        if (request == 6) rig.unplug();  // after the first button map
    };
    EXPECT_FALSE(sequence.ApplyToDevice());
    EXPECT_EQ(rig.device->requests, 7);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, apply_text::kDeviceFailed);
    EXPECT_FALSE(sequence.busy());
}

TEST_F(ApplySequenceTest, ASentryThatDoesNotAnswerCostsTheTimeOutOnly) {
    // Sentry's window on a thread of its own that hangs in its handler.
    QSemaphore release;
    QThread thread;
    thread.start();
    auto* endpoint = new ipc::Endpoint(QStringLiteral("TPX740MonMain"));
    endpoint->moveToThread(&thread);
    endpoint->setHandler([&release](const ipc::Message&) { release.acquire(); });
    bool listening = false;
    QMetaObject::invokeMethod(endpoint, [&] { listening = endpoint->listen(); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(listening);
    const auto previous = ipc::sendTimeout();
    ipc::setSendTimeout(std::chrono::milliseconds(50));

    EXPECT_TRUE(sequence.ApplyToDevice());
    EXPECT_EQ(rig.device->sent.back().code, kCommandWriteSession);
    EXPECT_EQ(rig.model->sessionDepth(), 0);

    ipc::setSendTimeout(previous);
    release.release();
    QMetaObject::invokeMethod(endpoint, [endpoint] { delete endpoint; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST_F(ApplySequenceTest, NoSequenceStartsWhileAnotherRuns) {
    SentryStandIn sentry;
    std::vector<TApplySequence::Outcome> nested;
    bool nestedApply = true;
    std::size_t sentBefore = 0;
    sentry.onMessage = [&](const ipc::Message&) {
        // Inside Apply, while it lets the window handle events.
        sentBefore = rig.device->sent.size();
        nested.push_back(sequence.SwitchMode(1));
        nested.push_back(sequence.SwitchProfile(3));
        nested.push_back(sequence.RestoreLight());
        nested.push_back(sequence.PreviewLedOnDevice());
        nestedApply = sequence.ApplyToDevice();
        EXPECT_EQ(rig.device->sent.size(), sentBefore);
    };
    ASSERT_TRUE(sequence.ApplyToDevice());
    EXPECT_EQ(nested, std::vector<TApplySequence::Outcome>(4, TApplySequence::Outcome::Busy));
    EXPECT_FALSE(nestedApply);
    EXPECT_EQ(rig.dm->profileGroupIndex(), 0);
    EXPECT_FALSE(sequence.busy());
}

TEST_F(ApplySequenceTest, AProfileSwitchSelectsTheProfileOnTheMouseAndInTheNextApplies) {
    TDM& dm = *rig.dm;
    dm.profileSettingGroup().view().setProfileIndexOfProfileGroup(1, 1);
    ASSERT_TRUE(dm.SwitchToProfileGroup(1));
    dm.SaveProfileGroupSettingInfoToRegistry();
    const std::vector<std::uint8_t> storedGroup = rig.registryValue(defaults::kProfileSettingGroupValue.toString());
    SentryStandIn sentry;

    EXPECT_EQ(sequence.SwitchProfile(3), TApplySequence::Outcome::Done);

    const auto& sent = rig.device->sent;
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].code, kCommandWriteSession);
    EXPECT_EQ(sent[0].params[0], 0);
    EXPECT_TRUE(sent[1].isWrite(device_map::kSelector));
    EXPECT_EQ(sent[1].payload, std::vector<std::uint8_t>{3});
    EXPECT_EQ(sent[2].code, kCommandApply);
    EXPECT_EQ(sent[2].params[0], 1);
    EXPECT_EQ(sent[2].params[1], 3);
    EXPECT_EQ(sent[3].code, kCommandWriteSession);
    EXPECT_EQ(sent[3].params[0], 1);
    EXPECT_EQ(rig.pauses, (std::vector<int>{50, 50, 100, 100}));

    registry::Key key;
    ASSERT_EQ(registry::openKey(rig.registryBackend, registry::HKEY_CURRENT_USER, defaults::kRegistryKeyPath.toString(),
                                registry::OpenMode::Existing, key),
              registry::Error::None);
    std::int32_t profileId = -1;
    EXPECT_EQ(key.readInteger("ProfileID", profileId), registry::Error::None);
    EXPECT_EQ(profileId, 3);
    // The mode shows the new profile in memory; the stored group record keeps
    // the earlier choice until the next Apply or mode switch.
    EXPECT_EQ(dm.profileSettingGroup().view().profileIndexOfProfileGroup(1), 3);
    EXPECT_EQ(rig.registryValue(defaults::kProfileSettingGroupValue.toString()), storedGroup);
    EXPECT_EQ(dm.profileIndex(), 3);
    EXPECT_EQ(refreshes, std::vector<int>{static_cast<int>(TProfileSettingGroup::kSize)});

    // Posted: it arrives from the event loop.
    QCoreApplication::processEvents();
    ASSERT_EQ(sentry.received.size(), 1u);
    EXPECT_EQ(sentry.received[0], (ipc::Message{ipc::WM_SETTINGS_APPLIED, 1, 3}));

    rig.device->sent.clear();
    ASSERT_TRUE(sequence.ApplyToDevice());
    for (const SentCommand& c : rig.device->sent) {
        if (c.code != kCommandApply) continue;
        EXPECT_EQ(c.params[0], 1);
        EXPECT_EQ(c.params[1], 3);
    }
    EXPECT_EQ(writeAt(device_map::kSelector)->payload, std::vector<std::uint8_t>{1});
}

TEST_F(ApplySequenceTest, AModeSwitchTellsTheMouseOnlyWhenTheModeChanges) {
    SentryStandIn sentry;
    EXPECT_EQ(sequence.SwitchMode(0), TApplySequence::Outcome::Nothing);
    EXPECT_TRUE(rig.device->sent.empty());
    EXPECT_TRUE(rig.pauses.empty());
    EXPECT_TRUE(sentry.received.empty());

    int storedModeWhenTold = -1;
    sentry.onMessage = [&](const ipc::Message&) {
        const auto stored = rig.registryValue(defaults::kProfileSettingGroupValue.toString());
        ASSERT_EQ(stored.size(), TProfileSettingGroup::kSize);
        storedModeWhenTold = TProfileSettingGroup::fromBytes(std::span<const std::uint8_t, TProfileSettingGroup::kSize>(stored.data(), stored.size()))
                                 .view().currentProfileGroup();
    };
    EXPECT_EQ(sequence.SwitchMode(1), TApplySequence::Outcome::Done);

    const auto& sent = rig.device->sent;
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].code, kCommandWriteSession);
    EXPECT_TRUE(sent[1].isWrite(device_map::kSelector));
    EXPECT_EQ(sent[1].payload, std::vector<std::uint8_t>{1});
    EXPECT_EQ(sent[2].code, kCommandApply);
    EXPECT_EQ(sent[2].params[0], 1);
    EXPECT_EQ(sent[2].params[1], 1);
    EXPECT_EQ(sent[3].code, kCommandWriteSession);
    EXPECT_EQ(sent[3].params[0], 1);
    EXPECT_EQ(rig.pauses, (std::vector<int>{50, 50, 50, 50, 100}));
    ASSERT_EQ(sentry.received.size(), 1u);
    EXPECT_EQ(sentry.received[0], (ipc::Message{ipc::WM_SETTINGS_APPLIED, 0, 0}));
    EXPECT_EQ(storedModeWhenTold, 1);
    EXPECT_EQ(rig.dm->profileGroupIndex(), 1);
}

TEST_F(ApplySequenceTest, RestoreLightWritesTheLightAsLoadedIntoTheActiveMode) {
    TDM& dm = *rig.dm;
    ASSERT_TRUE(dm.SwitchToProfile(3));
    dm.currentProfileInfo().view().configInfo().ledConfig().setR(10);
    dm.SaveBackToCurrentProfileInfo();
    dm.profileSettingGroup().view().setProfileIndexOfProfileGroup(1, 0);
    ASSERT_TRUE(dm.SwitchToProfileGroup(1));

    ASSERT_EQ(sequence.SwitchProfile(3), TApplySequence::Outcome::Done);
    dm.currentProfileInfo().view().configInfo().ledConfig().setR(200);  // edited, not applied
    rig.device->sent.clear();

    EXPECT_EQ(sequence.RestoreLight(), TApplySequence::Outcome::Done);

    const auto& sent = rig.device->sent;
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[1].isWrite(device_map::kLedConfigMode2));
    EXPECT_EQ(sent[1].payload[2], 255 - 10);
    EXPECT_EQ(sent[2].code, kCommandApply);
    EXPECT_EQ(sent[2].params[1], 3);
    EXPECT_EQ(sent[3].code, kCommandWriteSession);
}

TEST_F(ApplySequenceTest, ThePreviewShowsTheLightWithoutApplyingIt) {
    auto led = rig.dm->currentProfileInfo().view().configInfo().ledConfig();
    led.setR(255);
    led.setG(0);
    led.setB(0);
    led.setBrightLevel(3);
    led.setBreathSpeed(2);
    rig.dm->currentProfileInfo().view().configInfo().setHwvWheelValue(5);
    rig.dm->currentProfileInfo().view().configInfo().setWheelLedOnOff(1);

    EXPECT_EQ(sequence.PreviewLedOnDevice(), TApplySequence::Outcome::Done);

    const auto& sent = rig.device->sent;
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].code, kCommandLedPreview);
    EXPECT_EQ(sent[1].params, (std::array<std::uint8_t, 6>{255, 255, 0, 3, 2, 0}));
    EXPECT_TRUE(sent[2].isWrite(device_map::kWheelLed));
    EXPECT_EQ(sent[2].payload, std::vector<std::uint8_t>{0x85});
    EXPECT_EQ(rig.model->applyCount(), 0);
    EXPECT_TRUE(rig.pauses.empty());
}

TEST_F(ApplySequenceTest, TheProfileIdGoesOnlyIntoAnExistingKey) {
    TunerSettingsState otherState;
    auto empty = registry::makeMemoryBackend();
    TApplySequence other(hid, *rig.dm, otherState, mouseSettings, empty);
    EXPECT_FALSE(other.WriteProfileIDToRegistry(2));
    registry::Key key;
    EXPECT_EQ(registry::openKey(empty, registry::HKEY_CURRENT_USER, defaults::kRegistryKeyPath.toString(),
                                registry::OpenMode::Existing, key),
              registry::Error::KeyNotFound);
    EXPECT_TRUE(sequence.WriteProfileIDToRegistry(2));
}

namespace {

// A registry that stops taking writes (a full disk, a folder gone read-only).
class FailingWrites : public registry::Backend {
public:
    explicit FailingWrites(std::shared_ptr<registry::Backend> inner) : inner_(std::move(inner)) {}
    registry::Error openKey(registry::RootKey r, const registry::KeyPath& p, bool create) override { return inner_->openKey(r, p, create); }
    registry::Error queryValue(registry::RootKey r, const registry::KeyPath& p, const QString& n, registry::ValueInfo& i) override {
        return inner_->queryValue(r, p, n, i);
    }
    registry::Error readValue(registry::RootKey r, const registry::KeyPath& p, const QString& n, registry::ValueType& t,
                              std::vector<std::uint8_t>& d, std::size_t m) override {
        return inner_->readValue(r, p, n, t, d, m);
    }
    registry::Error writeValue(registry::RootKey r, const registry::KeyPath& p, const QString& n, registry::ValueType t,
                               std::span<const std::uint8_t> d) override {
        return failing ? registry::Error::Io : inner_->writeValue(r, p, n, t, d);
    }
    registry::Error deleteValue(registry::RootKey r, const registry::KeyPath& p, const QString& n) override {
        return inner_->deleteValue(r, p, n);
    }
    registry::Error valueNames(registry::RootKey r, const registry::KeyPath& p, QStringList& names) override {
        return inner_->valueNames(r, p, names);
    }
    bool failing = false;

private:
    std::shared_ptr<registry::Backend> inner_;
};

}  // namespace

TEST(ApplySaving, ASaveThatFailsIsToldAndApplyDoesNotReportSuccess) {
    TunerRig rig;
    auto failing = std::make_shared<FailingWrites>(rig.registryBackend);
    TDM dm(TDM::Environment{failing, rig.documents, programDir()});
    TkoHIDData hid(rig.backend, {});
    TunerSettingsState state;
    TWindowsMouseSettings settings(rig.pointer);
    TApplySequence sequence(hid, dm, state, settings, failing);
    TApplySequence::Hooks hooks;
    hooks.wait = rig.recordPause();
    sequence.setHooks(hooks);
    DialogStandIn dialog;
    failing->failing = true;

    EXPECT_FALSE(sequence.ApplyToDevice());

    // The mouse was still written: what it holds is what the user chose.
    EXPECT_EQ(rig.model->applyCount(), 1);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, apply_text::kNotSaved);
    TkoThread::WaitForIdle();
}

// A stored profile file found damaged whose bytes could not be kept (a
// folder stands in its place) is never saved over: Apply cannot save, and
// its message names the file and why.
TEST(ApplySaving, AnApplyThatMayNotSaveOverAnUnkeptDamagedFileNamesIt) {
    TunerRig rig;
    const QString file = rig.dm->GetProfilesFolder() + QLatin1Char('/') + defaultProfileFileName(2);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    TDM dm(rig.dataEnvironment());
    dm.damagesTold();
    TkoHIDData hid(rig.backend, {});
    TunerSettingsState state;
    TWindowsMouseSettings settings(rig.pointer);
    TApplySequence sequence(hid, dm, state, settings, rig.registryBackend);
    TApplySequence::Hooks hooks;
    hooks.wait = rig.recordPause();
    sequence.setHooks(hooks);
    DialogStandIn dialog;

    EXPECT_FALSE(sequence.ApplyToDevice());

    EXPECT_EQ(rig.model->applyCount(), 1);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, apply_text::kNotSaved);
    EXPECT_EQ(dialog.shown[0].text1, file + QStringLiteral(" cannot be read and is left as it is"));
    EXPECT_TRUE(QFileInfo(file).isDir());
    TkoThread::WaitForIdle();
}

// The user loaded a profile from a shared folder; another user then swapped
// that file for a link to a file of this user's. Apply writes the mouse and
// the registry, but not through the link: the file it points at keeps its
// bytes, and the user is told why the profile file was not saved.
TEST_F(ApplySequenceTest, AProfileFileSwappedForAnotherUsersLinkIsNotWrittenAndTheUserIsTold) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the link is given to another user";
    const QString shared = makeTempDir(QStringLiteral("shared"));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    const QString file = shared + QStringLiteral("/Shared.pfd");
    ASSERT_TRUE(rig.dm->ChangeCurrentProfileFileNameAndPath(file));
    ASSERT_TRUE(rig.dm->SaveCurrentProfileInfoToFile());
    ASSERT_TRUE(QFileInfo(file).isFile());

    const QString victim = makeTempDir(QStringLiteral("home")) + QStringLiteral("/victim.txt");
    ASSERT_TRUE(writeFileBytes(victim, Bytes{'m', 'i', 'n', 'e'}));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(file).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), 61999, 61999), 0);
    DialogStandIn dialog;

    EXPECT_FALSE(sequence.ApplyToDevice());

    EXPECT_EQ(fileBytes(victim), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(rig.model->applyCount(), 1);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, apply_text::kNotSaved);
    EXPECT_EQ(dialog.shown[0].text1, transfer_text::kLinkOfAnotherUser);
    TkoThread::WaitForIdle();
}

TEST(ApplySaving, EachChangedValueIsWrittenOnceAndUnchangedOnesNotAtAll) {
    TunerRig rig;
    const QString registryRoot = makeTempDir(QStringLiteral("registry"));
    const auto backend = registry::makeFileBackend(registryRoot, makeTempDir(QStringLiteral("machine")));
    TDM dm(TDM::Environment{backend, rig.documents, programDir()});
    TkoHIDData hid(rig.backend, {});
    TunerSettingsState state;
    TWindowsMouseSettings settings(rig.pointer);
    TApplySequence sequence(hid, dm, state, settings, backend);
    TApplySequence::Hooks hooks;
    hooks.wait = rig.recordPause();
    sequence.setHooks(hooks);
    // Every file the stores replace, by path (the desktop pointer settings
    // have their own file and do not count).
    std::map<QString, int> writes;
    files::setBeforeRenameHookForTesting([&](const QString& target) {
        if (target.startsWith(registryRoot) || target.startsWith(rig.documents)) ++writes[target];
        return true;
    });

    // The first Apply stores what the first start left to the registry
    // alone, and takes the mouse's level into the profile.
    ASSERT_TRUE(sequence.ApplyToDevice());
    writes.clear();

    // One edit of the current profile: its file and its registry value.
    dm.currentProfileInfo().view().configInfo().setPointerSpeed(13);
    ASSERT_TRUE(sequence.ApplyToDevice());
    EXPECT_EQ(writes.size(), 2u);
    for (const auto& [target, count] : writes) EXPECT_EQ(count, 1) << target.toStdString();
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const auto& w) { return w.first.endsWith(defaultProfileFileName(0)); }), 1);

    // Nothing changed since: nothing is written, and everything is still there.
    writes.clear();
    ASSERT_TRUE(sequence.ApplyToDevice());
    EXPECT_TRUE(writes.empty());
    files::setBeforeRenameHookForTesting({});
    TDM reloaded(TDM::Environment{backend, rig.documents, programDir()});
    EXPECT_EQ(reloaded.currentProfileInfo().view().configInfo().pointerSpeed(), 13);
    TkoThread::WaitForIdle();
}

namespace {

struct DeviceSequence {
    const char* what;
    std::function<TApplySequence::Outcome(TApplySequence&)> run;
    // Its last report is the close after the apply command: the settings
    // are in force by then, as in Apply.
    bool closesAfterApplying;
};

const DeviceSequence kApply = {"apply",
                               [](TApplySequence& s) { return s.ApplyToDevice() ? TApplySequence::Outcome::Done : TApplySequence::Outcome::Failed; },
                               true};
const DeviceSequence kModeSwitch = {"mode switch", [](TApplySequence& s) { return s.SwitchMode(1); }, true};
const DeviceSequence kProfileSwitch = {"profile switch", [](TApplySequence& s) { return s.SwitchProfile(3); }, true};
const DeviceSequence kRestoreLight = {"restore light", [](TApplySequence& s) { return s.RestoreLight(); }, false};
const DeviceSequence kPreview = {"preview", [](TApplySequence& s) { return s.PreviewLedOnDevice(); }, false};

// How many reports the sequence sends when nothing fails.
int reportsOf(const DeviceSequence& sequence) {
    FreshSequence fresh;
    SentryStandIn sentry;
    EXPECT_EQ(sequence.run(fresh.sequence), TApplySequence::Outcome::Done) << sequence.what;
    TkoThread::WaitForIdle();
    return fresh.rig.device->requests;
}

std::vector<QString> textsShown(const DialogStandIn& dialog) {
    std::vector<QString> texts;
    for (const auto& shown : dialog.shown) texts.push_back(shown.text);
    return texts;
}

}  // namespace

TEST(SequenceFailures, EverySequenceStopsAtAnyFailedReportClosesTheSessionAndTellsTheUser) {
    for (const DeviceSequence& sequence : {kModeSwitch, kProfileSwitch, kRestoreLight, kPreview}) {
        const int reports = reportsOf(sequence);
        ASSERT_GE(reports, 3) << sequence.what;
        // A close after the apply command: see the next test.
        const int failures = sequence.closesAfterApplying ? reports - 1 : reports;
        for (int failing = 0; failing < failures; ++failing) {
            SCOPED_TRACE(std::string(sequence.what) + ", report " + std::to_string(failing));
            FreshSequence fresh;
            TunerRig& rig = fresh.rig;
            TApplySequence& s = fresh.sequence;
            SentryStandIn sentry;
            DialogStandIn dialog;
            rig.device->failRequest = failing;

            EXPECT_EQ(sequence.run(s), TApplySequence::Outcome::Failed);

            // Nothing after the failure but one more close of the session.
            EXPECT_EQ(rig.device->requests, failing + 2);
            ASSERT_FALSE(rig.device->sent.empty());
            EXPECT_EQ(rig.device->sent.back().code, kCommandWriteSession);
            EXPECT_EQ(rig.device->sent.back().params[0], 1);
            EXPECT_EQ(rig.model->sessionDepth(), 0);
            ASSERT_EQ(dialog.shown.size(), 1u);
            EXPECT_EQ(dialog.shown[0].text, apply_text::kDeviceFailed);
            QCoreApplication::processEvents();
            EXPECT_TRUE(sentry.received.empty());
            EXPECT_FALSE(s.busy());
            TkoThread::WaitForIdle();
        }
    }
}

// The switches end as Apply does: once the mouse took the apply command the
// new mode or profile is in force, so a close it refuses once and takes when
// tried again is no failure at all, and one it refuses twice (the mouse went)
// is told as a session not ended, with the switch done.
TEST(SwitchClose, ACloseRefusedOnceIsNoFailureAndOneRefusedTwiceIsToldAsApplyTellsIt) {
    for (const DeviceSequence& sequence : {kModeSwitch, kProfileSwitch}) {
        const int reports = reportsOf(sequence);
        for (const bool twice : {false, true}) {
            SCOPED_TRACE(std::string(sequence.what) + (twice ? ", close refused twice" : ", close refused once"));
            FreshSequence fresh;
            TunerRig& rig = fresh.rig;
            SentryStandIn sentry;
            DialogStandIn dialog;
            if (twice) {
                rig.device->afterRequest = [&](int request) {
                    if (request == reports - 2) rig.unplug();  // right after the apply command
                };
            } else {
                rig.device->failRequest = reports - 1;
            }

            EXPECT_EQ(sequence.run(fresh.sequence), TApplySequence::Outcome::Done);

            EXPECT_EQ(rig.model->applyCount(), 1);
            if (twice) {
                EXPECT_EQ(textsShown(dialog), std::vector<QString>{QString::fromLatin1(apply_text::kSessionNotClosed)});
            } else {
                EXPECT_TRUE(dialog.shown.empty());
                EXPECT_EQ(rig.device->requests, reports + 1);
                EXPECT_EQ(rig.device->sent.back().code, kCommandWriteSession);
                EXPECT_EQ(rig.device->sent.back().params[0], 1);
                EXPECT_EQ(rig.model->sessionDepth(), 0);
                EXPECT_EQ(rig.model->extraCloses(), 0);
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(sentry.received.size(), 1u);
            EXPECT_FALSE(fresh.sequence.busy());
            TkoThread::WaitForIdle();
        }
    }
}

// The mouse unplugged and plugged back at once before any report of a
// sequence: the power cycle ended its write session. Whether the component
// follows plug changes or searches afresh each time, and whether the notices
// came in between or not, the sequence ends exactly as when the mouse stays
// unplugged there, and nothing more reaches the mouse that came back: no
// write outside a session, no close it never opened. Plugged back before the
// opening, it is simply the mouse of the session. Afterwards it is used as
// usual.
TEST(SequenceReplug, AMousePluggedBackInsideTheSessionEndsTheSequenceAsAnUnplugAndNothingReachesItThen) {
    struct Run {
        TApplySequence::Outcome outcome;
        std::vector<QString> told;
        int requests;
        int applies;
        std::size_t sentryTold;
    };
    // The sequence with the mouse unplugged (and plugged back, when
    // `replug`) just before its report `at`.
    const auto run = [](const DeviceSequence& sequence, int at, bool replug, bool keeping) {
        FreshSequence fresh;
        TunerRig& rig = fresh.rig;
        devnotify::ManualNotifier notifier;
        if (keeping) fresh.hid.FollowInterfaceChanges(notifier);
        EXPECT_EQ(fresh.hid.keepsInterfaces(), keeping);
        SentryStandIn sentry;
        DialogStandIn dialog;
        const QStringList ids{QStringLiteral("HID\\VID_1209&PID_0001")};
        // The notices come through the event loop, as the sequence lets it
        // run at its fixed points.
        const auto announce = [&](bool arrival) {
            if (!keeping) return;
            QMetaObject::invokeMethod(
                &notifier,
                [&notifier, &ids, arrival] {
                    const QString path = QString::fromLatin1(TunerRig::kMousePath);
                    if (arrival) notifier.announceArrival(ids, path);
                    else notifier.announceRemoval(ids, path);
                },
                Qt::QueuedConnection);
        };
        const auto change = [&] {
            rig.unplug();
            announce(false);
            if (!replug) return;
            rig.model->powerCycle();
            rig.plug();
            announce(true);
        };
        if (at == 0) change();
        rig.device->afterRequest = [&](int request) {
            if (request == at - 1) change();
        };
        Run r{sequence.run(fresh.sequence), {}, rig.device->requests, rig.model->applyCount(), 0};
        r.told = textsShown(dialog);
        QCoreApplication::processEvents();
        r.sentryTold = sentry.received.size();
        EXPECT_FALSE(fresh.sequence.busy());
        EXPECT_EQ(rig.model->extraCloses(), 0);
        if (replug) {
            EXPECT_EQ(rig.model->sessionDepth(), 0);
            // The mouse is followed where it is now.
            rig.device->afterRequest = nullptr;
            const int before = rig.device->requests;
            EXPECT_TRUE(fresh.sequence.ApplyToDevice());
            EXPECT_GT(rig.device->requests, before);
            EXPECT_EQ(rig.model->applyCount(), r.applies + 1);
            EXPECT_EQ(rig.model->extraCloses(), 0);
            EXPECT_EQ(rig.model->sessionDepth(), 0);
        }
        TkoThread::WaitForIdle();
        return r;
    };
    for (const DeviceSequence& sequence : {kApply, kModeSwitch, kProfileSwitch, kRestoreLight, kPreview}) {
        const int reports = reportsOf(sequence);
        for (const bool keeping : {false, true}) {
            {
                SCOPED_TRACE(std::string(sequence.what) + ", plugged back before the opening");
                const Run before = run(sequence, 0, true, keeping);
                EXPECT_EQ(before.outcome, TApplySequence::Outcome::Done);
                EXPECT_TRUE(before.told.empty());
                EXPECT_EQ(before.requests, reports);
            }
            for (int at = 1; at < reports; ++at) {
                SCOPED_TRACE(std::string(sequence.what) + (keeping ? ", following changes" : ", searching afresh") +
                             ", plugged back before report " + std::to_string(at));
                const Run unplugged = run(sequence, at, false, keeping);
                const Run replugged = run(sequence, at, true, keeping);
                EXPECT_EQ(replugged.outcome, unplugged.outcome);
                EXPECT_EQ(replugged.told, unplugged.told);
                EXPECT_EQ(replugged.applies, unplugged.applies);
                EXPECT_EQ(replugged.sentryTold, unplugged.sentryTold);
                EXPECT_EQ(replugged.requests, at);
                // What an unplug there does, spelled out: before the apply
                // command a failure; after it, the settings are in force and
                // the close that cannot be sent is told.
                const bool afterApplying = sequence.closesAfterApplying && at == reports - 1;
                EXPECT_EQ(replugged.outcome, afterApplying ? TApplySequence::Outcome::Done : TApplySequence::Outcome::Failed);
                EXPECT_EQ(replugged.told, std::vector<QString>{QString::fromLatin1(afterApplying ? apply_text::kSessionNotClosed
                                                                                              : apply_text::kDeviceFailed)});
            }
        }
    }
}
