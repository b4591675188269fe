#pragma once
// A mouse whose every answer comes from the fuzzer's input, on the
// in-process HID backend: each feature request takes one byte for its result
// (most of them mean success, the rest an I/O error) and a get takes as many
// bytes as its report holds for the reply. The last command asked for is
// kept, so that a harness can check how a sequence ends.

#include "core/device/device_protocol.h"
#include "core/device/ko_hid_data.h"
#include "platform/hid/loopback_backend.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>

namespace px::fuzzing {

class FuzzedMouse : public hid::LoopbackDevice {
public:
    FuzzedDataProvider* input = nullptr;
    // The command byte and first parameter of the last set-feature request
    // (taken or not), and how many opened a write session.
    std::uint8_t lastCommand = 0;
    std::uint8_t lastParameter = 0;
    int sessionsOpened = 0;

    int handleSetFeature(std::span<const std::uint8_t> report) override {
        if (report.size() >= 3) {
            lastCommand = report[1];
            lastParameter = report[2];
            if (lastCommand == kCommandWriteSession && lastParameter == 0) ++sessionsOpened;
        }
        return result();
    }
    int handleGetFeature(std::span<std::uint8_t> report) override {
        if (const int error = result()) return error;
        if (input == nullptr || report.size() < 2) return 0;
        const auto reply = input->ConsumeBytes<std::uint8_t>(report.size() - 1);
        std::copy(reply.begin(), reply.end(), report.begin() + 1);
        return 0;
    }

private:
    int result() {
        if (input == nullptr || input->remaining_bytes() == 0) return 0;
        return input->ConsumeIntegral<std::uint8_t>() >= 0xF0 ? EIO : 0;
    }
};

// The mouse's command collection on a loopback backend, as the programs find it.
struct FuzzedMouseRig {
    static constexpr const char* kPath = "loopback:if00";
    FuzzedMouseRig() : mouse(std::make_shared<FuzzedMouse>()) {
        hid::HidInterfaceInfo info;
        info.path = QString::fromLatin1(kPath);
        info.hardwareIds = {QStringLiteral("HID\\VID_1209&PID_0001&MI_00"), QStringLiteral("HID\\VID_1209&PID_0001")};
        info.vendorId = 0x1209;
        info.productId = 0x0001;
        info.usagePage = 0xFFA0;
        info.usage = 1;
        info.inputReportLength = 8;
        info.featureReportLength = 4096;
        backend.plug(info, mouse);
        DeviceUsagePair = kMouseCommandCollection;
        setDeviceSleeper([](std::chrono::milliseconds) {});
    }
    std::shared_ptr<FuzzedMouse> mouse;
    hid::LoopbackBackend backend;
};

}  // namespace px::fuzzing
