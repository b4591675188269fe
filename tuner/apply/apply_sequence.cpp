#include "tuner/apply/apply_sequence.h"

#include "core/store/data_module.h"
#include "core/store/default_profiles.h"
#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "core/device/ko_hid_data.h"
#include "core/services/ko_language.h"
#include "core/services/start_notices.h"
#include "platform/registry/registry.h"
#include "tuner/widgets/message_dialog.h"
#include "tuner/apply/monitor_link.h"
#include "tuner/preset/profile_transfer.h"
#include "tuner/sequence_guard/responsive_wait.h"

#include <QCoreApplication>

namespace px {

namespace {

void tell(const char* text) {
    ShowMessageDialog(TranslateText(QString::fromLatin1(apply_text::kWarning)), TranslateText(QString::fromLatin1(text)),
                      QString());
}

}  // namespace

void TellSettingsNotSaved(TDM& dm) {
    // A profile file that another user swapped for a link of theirs is not
    // written, nor is a stored value or file found damaged whose bytes could
    // not be kept: the user is told which, and why.
    QStringList why;
    if (!ProfileFileBehindLinkOfAnotherUser(dm).isEmpty()) why << TranslateText(QString::fromLatin1(transfer_text::kLinkOfAnotherUser));
    for (const StoreDamage& damage : dm.damagesHeld())
        why << shownDetail(storeDamageNotice(damage.where, damage.keptAt, damage.copyFailed, false).detail);
    ShowMessageDialog(TranslateText(QString::fromLatin1(apply_text::kWarning)), TranslateText(QString::fromLatin1(apply_text::kNotSaved)),
                      why.join(QLatin1Char('\n')));
}

void FillPointerSettingsBlock(TPointerSettingsBlock& block, MouseProfileInfoView<const std::uint8_t> profile) {
    const auto config = profile.configInfo();
    const auto out = block.view();
    out.setPointerSpeed(config.pointerSpeed());
    out.setWheelScrollLines(config.vWheelSpeed());
    out.setAccelerationLevel(config.pointerAcceleration());
}

// Marks a sequence as running for as long as it is in scope, and tells the
// observer when it starts and ends.
class TApplySequence::BusyScope {
public:
    explicit BusyScope(TApplySequence& sequence) : sequence_(sequence) {
        sequence_.busy_ = true;
        if (sequence_.runningObserver_) sequence_.runningObserver_(true);
    }
    ~BusyScope() {
        sequence_.busy_ = false;
        if (sequence_.runningObserver_) sequence_.runningObserver_(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TApplySequence& sequence_;
};

TApplySequence::TApplySequence(TkoHIDData& hid, TDM& dm, TunerSettingsState& state, TWindowsMouseSettings& mouseSettings,
                               std::shared_ptr<registry::Backend> registryBackend)
    : hid_(hid), dm_(dm), state_(state), mouseSettings_(mouseSettings), registryBackend_(std::move(registryBackend)) {}

TApplySequence::~TApplySequence() {
    // Destroying the owner would drop a job that has not started yet: the
    // pointer settings of the last Apply must still reach the desktop.
    TkoThread::WaitForIdle();
}

void TApplySequence::setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

void TApplySequence::setRunningObserver(std::function<void(bool running)> observer) { runningObserver_ = std::move(observer); }

void TApplySequence::pump() {
    if (hooks_.processPendingMessages) {
        hooks_.processPendingMessages();
    } else if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents();
    }
}

void TApplySequence::wait(int milliseconds) {
    const std::chrono::milliseconds pause(milliseconds);
    if (hooks_.wait) {
        hooks_.wait(pause);
    } else {
        waitHandlingEvents(pause);
    }
}

void TApplySequence::pumpAndWait(int milliseconds) {
    pump();
    wait(milliseconds);
}

int TApplySequence::firstFailure(std::initializer_list<std::function<int()>> steps) {
    for (const auto& step : steps)
        if (const int error = step()) return error;
    return 0;
}

void TApplySequence::abandonSession(TDeviceWriteSession& session) {
    // The mouse may still hold the session open; a close without an open is
    // harmless to it, so this is tried whatever failed. A mouse that was
    // plugged back meanwhile holds none: the close reaches nothing.
    session.Close();
    session.End();
    tell(apply_text::kDeviceFailed);
}

bool TApplySequence::closeAfterApplyCommand(TDeviceWriteSession& session) {
    // The mouse took its apply command: the settings are in force, whatever
    // the close does. A close it refuses is tried once more (as after any
    // failure), and only one refused twice is told.
    const bool closed = session.Close() == 0 || session.Close() == 0;
    session.End();
    return closed;
}

bool TApplySequence::IsMousePresent() { return MouseAccess() == TkoHIDData::TDeviceAccess::Found; }

TkoHIDData::TDeviceAccess TApplySequence::MouseAccess() {
    auto request = std::make_unique<THIDDataParam>();  // 64 KiB: not for the stack
    request->UsageAndPage = DeviceUsagePair;
    return hid_.CheckDeviceAccess(*request);
}

void TApplySequence::refreshAfterSwitch() {
    if (hooks_.rebuildMacroMenu) hooks_.rebuildMacroMenu();
    if (hooks_.refreshPages)
        hooks_.refreshPages(dm_.profileSettingGroup().bytes().data(), static_cast<int>(TProfileSettingGroup::kSize));
}

bool TApplySequence::saveEverything() {
    // Every save is tried, whatever an earlier one did, so that as much as
    // possible reaches the disk.
    bool saved = true;
    dm_.SaveBackToCurrentProfileInfo();
    saved &= dm_.SaveCurrentProfileInfoToRegistry();
    saved &= dm_.SaveCurrentProfileInfoToFile();
    saved &= dm_.SaveBackAllProfileInfoToFile();
    saved &= dm_.SaveBackAllProfileInfoToRegistry();
    dm_.SaveBackToProfileGroupSettingInfo();
    saved &= dm_.SaveProfileGroupSettingInfoToRegistry();
    return saved;
}

void TApplySequence::readCurrentCpiIndex() {
    auto config = dm_.currentProfileInfo().view().configInfo();
    int index = config.currentCPIIndex();
    // The level the user last chose on the mouse; in memory only until the
    // next save. A read that fails (a garbled reply included) leaves the
    // profile its own level and Apply goes on: the writes that follow decide
    // whether the mouse is still there.
    if (DeviceReadCurrentCpiIndex(hid_, index) != 0) return;
    config.setCurrentCPIIndex(index);
    dm_.SaveBackToCurrentProfileInfo();
}

int TApplySequence::writeSlotOfMode(int slot, std::uint8_t& rateCode) {
    auto profile = std::make_unique<TMOUSEPROFILEINFO>();
    const int index = dm_.profileSettingGroup().view().profileIndexOfProfileGroup(static_cast<std::size_t>(slot));
    if (!dm_.ReadProfileInfo(*profile, index)) return EINVAL;  // the record is validated on loading; never here
    if (const int error = WriteProfileSlotToDevice(*profile, slot)) return error;
    rateCode = ReportRateToDeviceCode(*profile);
    pump();
    return 0;
}

bool TApplySequence::ApplyToDevice() {
    if (busy_) return false;
    const BusyScope running(*this);

    const bool saved = saveEverything();
    state_.SettingsChanged = false;

    // The desktop settings change while the mouse is written.
    TWindowsMouseSettings* settings = &mouseSettings_;
    TkoThread::ThreadCallFunction(
        workerOwner_, [settings](void* buffer, std::uint32_t size) { settings->ApplyWindowsMouseSettings(buffer, size); },
        state_.PointerSettingsBlock.bytes().data(), static_cast<std::uint32_t>(TPointerSettingsBlock::kSize));

    if (!IsMousePresent()) {
        tell(apply_text::kConnectBeforeApply);
        if (!saved) TellSettingsNotSaved(dm_);
        return false;
    }

    std::uint8_t rate0 = 0;
    std::uint8_t rate1 = 0;
    const auto current = dm_.currentProfileInfo().view().configInfo();
    TDeviceWriteSession session(hid_);
    const int error = firstFailure({
        [&] { return session.Open(); },
        [&] {
            readCurrentCpiIndex();
            return 0;
        },
        [&] { return writeSlotOfMode(0, rate0); },
        [&] { return writeSlotOfMode(1, rate1); },
        [&] { return DeviceWriteByte(hid_, static_cast<std::uint8_t>(rate1 * 16 + rate0), device_map::kReportRates); },
        [&] { return DeviceWriteByte(hid_, static_cast<std::uint8_t>(dm_.profileGroupIndex()), device_map::kSelector); },
        [&] {
            const int e = DeviceWriteWheelLed(hid_, current.hwvWheelValue(), static_cast<std::uint8_t>(current.wheelLedOnOff()),
                                              device_map::kWheelLed);
            pump();
            return e;
        },
        [&] {
            state_.ApplyCommandParams[0] = 1;
            pumpAndWait(50);
            const int e = DeviceApplySettings(hid_, state_.ApplyCommandParams[0], state_.ApplyCommandParams[1]);
            pumpAndWait(50);
            return e;
        },
        [&] {
            // Inside the open session: Sentry reads the current level with a
            // session of its own before Tuner closes this one. A Sentry that
            // does not answer in time costs the time-out, nothing more.
            SendSettingsAppliedToMonitor();
            return 0;
        },
    });
    if (error != 0) {
        abandonSession(session);
        if (!saved) TellSettingsNotSaved(dm_);
        return false;
    }
    const bool closed = closeAfterApplyCommand(session);
    pumpAndWait(50);
    pump();

    state_.FPreSavedLedConfig.view().assign(current.ledConfig().bytes());
    if (!closed) tell(apply_text::kSessionNotClosed);
    if (!saved) TellSettingsNotSaved(dm_);
    return saved;
}

int TApplySequence::WriteProfileSlotToDevice(const TMOUSEPROFILEINFO& AProfileInfo, int ASlot) {
    pumpAndWait(100);

    // The images come from the mouse's view of the profile; the caller's
    // profile stays as it is.
    auto work = std::make_unique<TMOUSEPROFILEINFO>(AProfileInfo);
    ToDeviceView(*work);
    const auto config = work->view().configInfo();

    DeviceButtonMap map{};
    EncodeButtonMap(*work, map);
    const DeviceLedRecord light = EncodeLedRecord(config.ledConfig());
    auto blocks = std::make_unique<TDEVICEMACROBLOCKS>();
    EncodeMacroBlocks(*work, *blocks);
    DeviceCpiTable table{};
    EncodeCpiTable(*work, table);
    pump();

    const bool first = ASlot == 0;
    const int error = firstFailure({
        [&] { return DeviceWriteButtonMap(hid_, map, first ? device_map::kButtonMapMode1 : device_map::kButtonMapMode2); },
        [&] { return first ? DeviceWriteMacrosMode1(hid_, *blocks) : DeviceWriteMacrosMode2(hid_, *blocks); },
        [&] { return DeviceWriteLedConfig(hid_, light, first ? device_map::kLedConfigMode1 : device_map::kLedConfigMode2); },
        [&] { return DeviceWriteBlock32(hid_, table, first ? device_map::kCpiTableMode1 : device_map::kCpiTableMode2); },
    });
    if (error != 0) return error;
    pump();
    return 0;
}

TApplySequence::Outcome TApplySequence::SwitchMode(int AProfileGroupIndex) {
    if (busy_) return Outcome::Busy;
    if (AProfileGroupIndex == dm_.profileGroupIndex() || !TDM::IsProfileGroupIndexInRange(AProfileGroupIndex))
        return Outcome::Nothing;
    const BusyScope running(*this);

    if (!dm_.SwitchToProfileGroup(AProfileGroupIndex)) return Outcome::Nothing;
    dm_.SaveBackToProfileGroupSettingInfo();
    const bool saved = dm_.SaveProfileGroupSettingInfoToRegistry();
    refreshAfterSwitch();

    const auto mode = static_cast<std::uint8_t>(AProfileGroupIndex);
    TDeviceWriteSession session(hid_);
    const int error = firstFailure({
        [&] { return session.Open(); },
        [&] { wait(50); return DeviceWriteByte(hid_, mode, device_map::kSelector); },
        [&] { wait(50); return DeviceApplySettings(hid_, 1, 1); },
    });
    if (error != 0) {
        abandonSession(session);
        if (!saved) TellSettingsNotSaved(dm_);
        return Outcome::Failed;
    }
    wait(50);
    const bool closed = closeAfterApplyCommand(session);
    wait(50);
    // The mode is in the registry already: Sentry reloads it from there.
    SendSettingsAppliedToMonitor();
    wait(100);
    if (!closed) tell(apply_text::kSessionNotClosed);
    if (!saved) TellSettingsNotSaved(dm_);
    return Outcome::Done;
}

TApplySequence::Outcome TApplySequence::SwitchProfile(int AProfileIndex) {
    if (busy_) return Outcome::Busy;
    if (!TDM::IsValidProfileIndex(AProfileIndex)) return Outcome::Nothing;
    const BusyScope running(*this);

    dm_.SwitchToProfile(AProfileIndex);
    const bool saved = dm_.SaveBackAllProfileSettingInfo();
    if (hooks_.rebuildMacroMenu) hooks_.rebuildMacroMenu();

    FillPointerSettingsBlock(state_.PointerSettingsBlock, dm_.currentProfileInfo());
    state_.FPreSavedLedConfig.view().assign(dm_.currentProfileInfo().view().configInfo().ledConfig().bytes());

    // The mode now shows this profile, in memory only: the stored group
    // record keeps the earlier choice until the next Apply or mode switch.
    const auto group = dm_.profileSettingGroup().view();
    const int mode = group.currentProfileGroup() == 1 ? 1 : 0;
    group.setProfileIndexOfProfileGroup(static_cast<std::size_t>(mode), AProfileIndex);
    dm_.SaveBackToProfileGroupSettingInfo();
    dm_.SwitchToProfileGroup(mode);
    refreshAfterSwitch();

    // Apply and "Restore light" send this profile index from now on.
    state_.ApplyCommandParams = {1, static_cast<std::uint8_t>(dm_.allProfileSettingInfo().view().currentGame())};
    TDeviceWriteSession session(hid_);
    const int error = firstFailure({
        [&] { return session.Open(); },
        [&] {
            const int e = DeviceWriteByte(hid_, static_cast<std::uint8_t>(AProfileIndex), device_map::kSelector);
            pump();
            wait(50);
            return e;
        },
        [&] { return DeviceApplySettings(hid_, state_.ApplyCommandParams[0], state_.ApplyCommandParams[1]); },
    });
    if (error != 0) {
        abandonSession(session);
        if (!saved) TellSettingsNotSaved(dm_);
        return Outcome::Failed;
    }
    WriteProfileIDToRegistry(AProfileIndex);
    wait(50);
    const bool closed = closeAfterApplyCommand(session);
    wait(100);
    PostProfileSwitchToMonitor(AProfileIndex);
    wait(100);
    if (!closed) tell(apply_text::kSessionNotClosed);
    if (!saved) TellSettingsNotSaved(dm_);
    return Outcome::Done;
}

bool TApplySequence::WriteProfileIDToRegistry(int AProfileIndex) {
    registry::Key key;
    const QString path = defaults::kRegistryKeyPath.toString();
    const registry::Error opened =
        registryBackend_ ? registry::openKey(registryBackend_, registry::HKEY_CURRENT_USER, path, registry::OpenMode::Existing, key)
                         : registry::openKey(registry::HKEY_CURRENT_USER, path, registry::OpenMode::Existing, key);
    if (opened != registry::Error::None) return false;
    return key.writeInteger(QStringLiteral("ProfileID"), AProfileIndex) == registry::Error::None;
}

TApplySequence::Outcome TApplySequence::RestoreLight() {
    if (busy_) return Outcome::Busy;
    const BusyScope running(*this);

    const DeviceLedRecord light = EncodeLedRecord(state_.FPreSavedLedConfig.view());
    const std::uint16_t address = dm_.profileGroupIndex() == 0 ? device_map::kLedConfigMode1 : device_map::kLedConfigMode2;
    TDeviceWriteSession session(hid_);
    const int error = firstFailure({
        [&] { return session.Open(); },
        [&] { return DeviceWriteLedConfig(hid_, light, address); },
        [&] {
            state_.ApplyCommandParams[0] = 1;
            pumpAndWait(50);
            return DeviceApplySettings(hid_, state_.ApplyCommandParams[0], state_.ApplyCommandParams[1]);
        },
        [&] { return session.Close(); },
    });
    if (error != 0) {
        abandonSession(session);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

TApplySequence::Outcome TApplySequence::PreviewLedOnDevice() {
    if (busy_) return Outcome::Busy;
    const BusyScope running(*this);

    const auto config = dm_.currentProfileInfo().view().configInfo();
    const DeviceLedRecord light = EncodeLedRecord(config.ledConfig());
    TDeviceWriteSession session(hid_);
    const int error = firstFailure({
        [&] { return session.Open(); },
        [&] { return DeviceSetLedPreview(hid_, light); },
        [&] {
            return DeviceWriteWheelLed(hid_, config.hwvWheelValue(), static_cast<std::uint8_t>(config.wheelLedOnOff()),
                                       device_map::kWheelLed);
        },
        [&] { return session.Close(); },
    });
    if (error != 0) {
        abandonSession(session);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

}  // namespace px
