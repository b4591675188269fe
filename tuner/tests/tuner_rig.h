#pragma once
// What the tests of Tuner's window and device sequences share: the mouse
// model on the in-process HID backend with a record of every request it
// gets, a data module on a memory registry and a documents folder of the
// sandbox, desktop pointer settings in a state file of the sandbox, Tuner's
// environment over all of it, a stand-in for Sentry's window and a stand-in
// for the message dialog.

#include "core/services/ko_language.h"
#include "core/store/data_module.h"
#include "core/store/default_profiles.h"
#include "core/device/device_protocol.h"
#include "core/device/ko_hid_data.h"
#include "emulator/device_model.h"
#include "emulator/emulated_identity.h"
#include "platform/clock/clock.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/loopback_backend.h"
#include "platform/input/pointer_server.h"
#include "platform/input/pointer_settings.h"
#include "platform/ipc/window_messages.h"
#include "platform/registry/registry.h"
#include "testing/program_folder.h"
#include "testing/sandbox.h"
#include "tuner/frame/tuner_environment.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/message_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace px::testing {

// A window of one test moves the process's picture cache to its own program
// folder and loads a language table; each test starts with the cache at the
// skin beside the program and no table, as the program itself starts.
inline void resetTunerProcessState() {
    ImageDataBase().SetPrefetch(nullptr);
    ImageDataBase().SetImageBasePath(skinFolder(QCoreApplication::applicationDirPath()));
    TkoLanguage::resetCurrentTable();
}
inline const bool kTunerProcessStateResetBeforeEachTest = resetBeforeEachTest(&resetTunerProcessState);

// A program folder of the sandbox with the built config.ini, ko.local and
// skin, and, when asked, a stand-in "Sentry" that notes the folder it was
// started in (in the file "sentry-started" beside it).
inline QString makeProgramFolder(bool withSentry) {
    const QString folder = makeLinkedProgramFolder({QStringLiteral("config.ini"), QStringLiteral("ko.local"), QStringLiteral("Images")});
    if (withSentry) writeStandInProgram(folder, QStringLiteral("Sentry"), QStringLiteral("sentry-started"));
    return folder;
}

// The folder the stand-in Sentry of `folder` was started in; empty while it
// was not.
inline QString sentryStartedIn(const QString& folder) {
    const QStringList starts = standInStarts(folder, QStringLiteral("sentry-started"));
    return starts.isEmpty() ? QString() : starts.last();
}

// Everything a user's stores hold: the values of the settings key and the
// files of the documents folder, with their bytes.
using StoreSnapshot = std::map<QString, QByteArray>;

inline StoreSnapshot snapshotStores(const std::shared_ptr<registry::Backend>& backend, const QString& documents) {
    StoreSnapshot s;
    registry::Key key;
    if (registry::openKey(backend, registry::HKEY_CURRENT_USER, defaults::kRegistryKeyPath.toString(), registry::OpenMode::Existing,
                          key) == registry::Error::None) {
        QStringList names;
        key.valueNames(names);
        for (const QString& name : names) {
            std::vector<std::uint8_t> data;
            std::int32_t number = 0;
            if (key.readBinary(name, data) == registry::Error::None)
                s[QStringLiteral("registry:") + name] = QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
            else if (key.readInteger(name, number) == registry::Error::None)
                s[QStringLiteral("registry:") + name] = QByteArray::number(number);
        }
    }
    QDirIterator files(documents, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) s[QStringLiteral("file:") + path] = f.readAll();
    }
    return s;
}

// One command as the mouse received it.
struct SentCommand {
    std::uint8_t reportId = 0;
    std::uint8_t code = 0;
    std::array<std::uint8_t, 6> params{};
    std::vector<std::uint8_t> payload;  // block writes: the bytes written

    std::uint16_t address() const { return static_cast<std::uint16_t>(params[0] | (params[1] << 8)); }
    std::uint16_t length() const { return static_cast<std::uint16_t>(params[2] | (params[3] << 8)); }
    bool isWrite(std::uint16_t at) const { return code == kCommandWriteBlock && address() == at; }
};

inline SentCommand decodeReport(std::span<const std::uint8_t> r) {
    SentCommand c;
    c.reportId = r[0];
    c.code = r[1];
    for (std::size_t i = 0; i < 6; ++i) c.params[i] = r[2 + i];
    if (c.code == kCommandWriteBlock) c.payload.assign(r.begin() + 8, r.begin() + 8 + c.length());
    return c;
}

// Passes every request on to the mouse model and keeps it; can fail one.
class RecordingDevice : public hid::LoopbackDevice {
public:
    explicit RecordingDevice(std::shared_ptr<emulator::DeviceModel> model) : model(std::move(model)) {}

    int handleSetFeature(std::span<const std::uint8_t> r) override {
        const int n = requests++;
        if (n == failRequest) return EIO;
        sent.push_back(decodeReport(r));
        const int result = model->handleSetFeature(r);
        if (afterRequest) afterRequest(n);
        return result;
    }
    int handleGetFeature(std::span<std::uint8_t> r) override {
        const int n = requests++;
        if (n == failRequest) return EIO;
        const int result = model->handleGetFeature(r);
        if (afterRequest) afterRequest(n);
        return result;
    }

    std::shared_ptr<emulator::DeviceModel> model;
    std::vector<SentCommand> sent;  // the set-feature requests, in order
    int requests = 0;               // sets and gets so far
    int failRequest = -1;           // this request (counted from 0) fails with EIO
    std::function<void(int request)> afterRequest;
};

// Sentry's window, as far as Tuner sees it.
class SentryStandIn {
public:
    SentryStandIn() : endpoint_(QStringLiteral("TPX740MonMain")) {
        endpoint_.setHandler([this](const ipc::Message& m) {
            received.push_back(m);
            if (onMessage) onMessage(m);
        });
        endpoint_.setActivateHandler([this] { ++activations; });
        listening = endpoint_.listen();
    }

    bool listening = false;
    std::vector<ipc::Message> received;
    int activations = 0;
    std::function<void(const ipc::Message&)> onMessage;

private:
    ipc::Endpoint endpoint_;
};

// Answers every message dialog with `answer` and keeps its texts.
class DialogStandIn {
public:
    struct Shown {
        QString title, text, text1;
    };
    explicit DialogStandIn(int answer = TFrmMessageDialog::kResultOK) : answer(answer) {
        previous_ = setMessageDialogResponder([this](TFrmMessageDialog& d) {
            shown.push_back({label(d, "LabelTitle"), label(d, "LabelText"), label(d, "LabelText1")});
            if (onShown) onShown();
            return this->answer;
        });
    }
    ~DialogStandIn() { setMessageDialogResponder(std::move(previous_)); }

    int answer;
    std::vector<Shown> shown;
    std::function<void()> onShown;

private:
    static QString label(TFrmMessageDialog& d, const char* name) { return d.findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    MessageDialogResponder previous_;
};

// The mouse on the in-process backend, and the stores of a fresh user.
class TunerRig {
public:
    static constexpr const char* kMousePath = "loopback:if00";

    explicit TunerRig(const emulator::Memory& memory = emulator::Memory{}, bool plugged = true)
        : model(std::make_shared<emulator::DeviceModel>(memory)),
          device(std::make_shared<RecordingDevice>(model)),
          registryBackend(registry::makeMemoryBackend()),
          documents(makeTempDir(QStringLiteral("documents"))),
          pointer(makeTempDir(QStringLiteral("pointer")) + QStringLiteral("/state"), nullptr) {
        setDeviceSleeper([this](std::chrono::milliseconds ms) { pauses.push_back(static_cast<int>(ms.count())); });
        if (plugged) plug();
        dm = std::make_unique<TDM>(dataEnvironment());
    }
    ~TunerRig() { setDeviceSleeper(nullptr); }

    TDM::Environment dataEnvironment() const { return TDM::Environment{registryBackend, documents, programDir()}; }

    void plug() {
        hid::HidInterfaceInfo info;
        info.path = QString::fromLatin1(kMousePath);
        info.hardwareIds = {QStringLiteral("HID\\VID_1209&PID_0001&MI_00"), QStringLiteral("HID\\VID_1209&PID_0001")};
        info.vendorId = emulator::kVendorId;
        info.productId = emulator::kProductId;
        info.usagePage = 0xFFA0;
        info.usage = 1;
        info.inputReportLength = 8;
        info.featureReportLength = 4096;
        backend.plug(info, device);
    }
    void unplug() { backend.unplug(QString::fromLatin1(kMousePath)); }
    // Unplugged and plugged back at once: the mouse loses what lives in its
    // RAM (its write session) and is a new device under the old path.
    void replug() {
        unplug();
        model->powerCycle();
        plug();
    }

    // The pauses of the device protocol and of the sequences, in order.
    std::function<void(std::chrono::milliseconds)> recordPause() {
        return [this](std::chrono::milliseconds ms) { pauses.push_back(static_cast<int>(ms.count())); };
    }

    // Tuner's environment over this rig, for a window whose program folder
    // is `programFolder`: the rig's stores, mouse and pointer settings, a
    // device notifier that only the test moves, the window's timers on
    // `clock` (a manual clock that is never advanced fires none of them),
    // every pause recorded, and an end of the program that ends nothing.
    // Tests replace the members they watch.
    TunerEnvironment tunerEnvironment(const QString& programFolder, clock::Clock& clock) {
        TunerEnvironment environment;
        environment.programFolder = programFolder;
        environment.data = dataEnvironment();
        environment.hidBackend = &backend;
        environment.makeNotifier = [] { return std::make_unique<devnotify::ManualNotifier>(); };
        environment.clock = &clock;
        environment.pointerSettings = &pointer;
        environment.sequenceHooks.wait = recordPause();
        environment.terminate = [] {};
        return environment;
    }

    StoreSnapshot snapshot() const { return snapshotStores(registryBackend, documents); }

    // The stored bytes of a registry value of the settings key.
    std::vector<std::uint8_t> registryValue(const QString& name) const {
        registry::Key key;
        std::vector<std::uint8_t> data;
        if (registry::openKey(registryBackend, registry::HKEY_CURRENT_USER, defaults::kRegistryKeyPath.toString(),
                              registry::OpenMode::Existing, key) != registry::Error::None)
            return data;
        key.readBinary(name, data);
        return data;
    }

    std::shared_ptr<emulator::DeviceModel> model;
    std::shared_ptr<RecordingDevice> device;
    hid::LoopbackBackend backend;
    std::shared_ptr<registry::Backend> registryBackend;
    QString documents;
    input::PointerSettings pointer;
    std::unique_ptr<TDM> dm;
    std::vector<int> pauses;
};

}  // namespace px::testing
