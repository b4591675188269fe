// The hidraw backend, the sysfs listing and the udev notifier on the stand-in
// kernel: what the programs do with the nodes of a real mouse, against the
// emulated mouse behind them.
#include "core/device/ko_hid_data.h"
#include "emulator/tests/emulator_process.h"
#include "hidraw_road/standin_kernel.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/hidraw_backend.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

using namespace px;
using namespace px::testing;
using emulator::testing::EmulatorProcess;
using emulator::testing::readWithin;

namespace {

// The mouse with a standard mouse collection and the vendor collection in
// its one interface, beside someone else's keyboard.
class HidrawRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator.start({QStringLiteral("--layout"), QStringLiteral("mouse+vendor")}));
        kernel.useInThisProcess();
        kernel.addKeyboard();
        kernel.addMouse();
    }

    // The vendor collection's entry of the listing.
    hid::HidInterfaceInfo vendorEntry() {
        for (const auto& info : backend.enumerate())
            if (info.usagePage == 0xFFA0) return info;
        ADD_FAILURE() << "no vendor collection listed";
        return {};
    }

    std::unique_ptr<hid::HidHandle> openVendor() {
        int error = 0;
        auto handle = backend.open(vendorEntry().path, &error);
        EXPECT_TRUE(handle) << std::strerror(error);
        return handle;
    }

    EmulatorProcess emulator;
    StandInKernel kernel{emulator.folder(), emulator::Layout::MouseAndVendor};
    const QString node = kernel.mouseNode(0);
    hid::HidrawBackend backend{kernel.tree()};
};

// A raw descriptor of a node, for the calls the backend makes.
struct RawNode {
    explicit RawNode(const QString& path) : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK)) {}
    ~RawNode() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

std::vector<std::uint8_t> featureReport(std::size_t length, std::initializer_list<std::uint8_t> head) {
    std::vector<std::uint8_t> r(length, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

}  // namespace

TEST_F(HidrawRoad, DiscoveryFindsTheMouseByTheIdsOfConfigIniAsOnARealMachine) {
    const auto list = backend.enumerate();
    // The keyboard, the mouse collection and the vendor collection.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].path, kernel.devRoot() + QStringLiteral("/hidraw0"));
    EXPECT_EQ(list[0].vendorId, 0x046d);
    EXPECT_EQ(list[1].path, node + QStringLiteral("#col01"));
    EXPECT_EQ(list[1].usagePage, 0x0001);
    const hid::HidInterfaceInfo& vendor = list[2];
    EXPECT_EQ(vendor.path, node + QStringLiteral("#col02"));
    EXPECT_EQ(vendor.usagePage, 0xFFA0);
    EXPECT_EQ(vendor.usage, 1);
    EXPECT_EQ(vendor.featureReportLength, 4096);
    EXPECT_EQ(vendor.inputReportLength, 8);
    EXPECT_EQ(vendor.hardwareIds,
              (QStringList{"HID\\VID_1209&PID_0001&REV_0100&MI_00&Col02", "HID\\VID_1209&PID_0001&MI_00&Col02", "HID\\VID_1209&PID_0001"}));

    // The component the programs use picks the vendor collection of the ids
    // config.ini lists, and its feature report reaches the mouse.
    TkoHIDData hid(backend, TkoHIDData::readIncludeList(programDir() + QStringLiteral("/config.ini")));
    auto param = std::make_unique<THIDDataParam>();
    param->UsageAndPage = {1, 0xFFA0};
    EXPECT_TRUE(hid.IsDeviceExist(*param));
    param->Data.bytes[0] = 2;
    param->Data.bytes[1] = 6;  // opens a write session
    param->Data.DATASIZE = 16;
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*param), 0);
    EXPECT_TRUE(emulator.control(QStringLiteral("status")).contains(QStringLiteral("session=1")));
}

TEST_F(HidrawRoad, ANodeAnswersTheCallsOfTheBackendAsTheKernelDoes) {
    RawNode raw(node);
    ASSERT_GE(raw.fd, 0) << std::strerror(errno);
    const std::vector<std::uint8_t> expected = kernel.identity().interfaces[0].descriptor;

    int size = 0;
    ASSERT_EQ(ioctl(raw.fd, HIDIOCGRDESCSIZE, &size), 0);
    EXPECT_EQ(size, static_cast<int>(expected.size()));
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<__u32>(size);
    ASSERT_EQ(ioctl(raw.fd, HIDIOCGRDESC, &descriptor), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(descriptor.value, descriptor.value + size), expected);
    hidraw_devinfo info{};
    ASSERT_EQ(ioctl(raw.fd, HIDIOCGRAWINFO, &info), 0);
    EXPECT_EQ(info.bustype, 3u);
    EXPECT_EQ(static_cast<std::uint16_t>(info.vendor), 0x1209);
    EXPECT_EQ(static_cast<std::uint16_t>(info.product), 0x0001);

    // Feature reports: the length of the report on success, -1 and the
    // device's or the kernel's errno on failure.
    struct Case {
        const char* what;
        bool get;
        std::vector<std::uint8_t> report;
        int result;  // the return value, or -errno
    };
    const std::vector<Case> cases = {
        {"a write of four bytes at 300", false, featureReport(16, {2, 2, 0x2C, 0x01, 4, 0, 0xFA, 0xFA, 1, 2, 3, 4}), 16},
        {"the read command for them", false, featureReport(16, {2, 3, 0x2C, 0x01, 4, 0, 0xFA, 0xFA}), 16},
        {"its answer", true, featureReport(16, {2}), 16},
        {"a report of the wrong length: the mouse stalls", false, featureReport(20, {2, 2}), -EPIPE},
        {"a report id the mouse lacks", true, featureReport(16, {9}), -EPIPE},
        {"one byte: the kernel refuses", false, {2}, -EINVAL},
        {"one byte asked for", true, {2}, -EINVAL},
    };
    std::vector<std::uint8_t> answer;
    for (Case c : cases) {
        const std::size_t n = c.report.size();
        const unsigned long request = c.get ? HIDIOCGFEATURE(n) : HIDIOCSFEATURE(n);
        errno = 0;
        const int r = ioctl(raw.fd, request, c.report.data());
        EXPECT_EQ(r < 0 ? -errno : r, c.result) << c.what;
        if (c.get && r > 0) answer = c.report;
    }
    EXPECT_EQ(answer, featureReport(16, {2, 3, 0x2C, 0x01, 4, 0, 0xFA, 0xFA, 1, 2, 3, 4}));
    EXPECT_EQ(emulator.control(QStringLiteral("dump 300 4")), QStringLiteral("ok 01020304"));

    errno = 0;
    EXPECT_EQ(ioctl(raw.fd, _IOC(_IOC_READ, 'H', 0x30, 16), answer.data()), -1);
    EXPECT_EQ(errno, ENOTTY);
    // Someone else's device: root's node.
    RawNode keyboard(kernel.devRoot() + QStringLiteral("/hidraw0"));
    EXPECT_EQ(keyboard.fd, -1);
    EXPECT_EQ(errno, EACCES);
}

TEST_F(HidrawRoad, InputReportsArriveOnePerReadAndOnlyForTheVendorCollection) {
    auto handle = openVendor();
    ASSERT_TRUE(handle);
    RawNode raw(node);
    ASSERT_GE(raw.fd, 0);
    pollfd p{raw.fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);  // nothing yet

    ASSERT_TRUE(emulator.control(QStringLiteral("cpi")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(emulator.control(QStringLiteral("press 1")).startsWith(QStringLiteral("ok")));

    std::array<std::uint8_t, 64> buffer{};
    auto r = readWithin(*handle, buffer);
    ASSERT_EQ(r.status, hid::ReadStatus::Report);
    ASSERT_EQ(r.length, 8u);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[1], 2);  // a level change
    r = readWithin(*handle, buffer);
    ASSERT_EQ(r.status, hid::ReadStatus::Report);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[1], 0x02);  // button 1 down

    // Every open node gets every report, one per read, cut to the buffer.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(p.revents, POLLIN);
    std::array<std::uint8_t, 3> small{};
    EXPECT_EQ(::read(raw.fd, small.data(), small.size()), 3);
    EXPECT_EQ(small[0], 8);
    EXPECT_EQ(::read(raw.fd, buffer.data(), buffer.size()), 8);
    EXPECT_EQ(buffer[0], 7);
    errno = 0;
    EXPECT_EQ(::read(raw.fd, buffer.data(), buffer.size()), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST_F(HidrawRoad, ANodeWhoseMouseWasUnpluggedFailsAsTheKernelsDoes) {
    auto handle = openVendor();
    ASSERT_TRUE(handle);
    RawNode raw(node);
    ASSERT_GE(raw.fd, 0);
    ASSERT_TRUE(emulator.control(QStringLiteral("cpi")).startsWith(QStringLiteral("ok")));
    pollfd p{raw.fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);  // the report is queued

    // A reader waiting on the node hears of it.
    std::array<std::uint8_t, 8> buffer{};
    ASSERT_EQ(readWithin(*handle, buffer).status, hid::ReadStatus::Report);
    kernel.unplug();
    const auto r = readWithin(*handle, buffer);
    EXPECT_EQ(r.status, hid::ReadStatus::Disconnected);
    EXPECT_EQ(r.error, EIO);
    EXPECT_EQ(handle->setFeature(featureReport(16, {2, 6})), ENODEV);
    std::vector<std::uint8_t> get = featureReport(16, {2});
    EXPECT_EQ(handle->getFeature(get), ENODEV);

    // The raw node: the queued report still reads, then EIO; poll says
    // error and hang-up. The node hears of the unplug on its own
    // connection, maybe a moment after the handle did: until then it only
    // has the queued report to tell of.
    const QDeadlineTimer hungUp(5000);
    do {
        p.revents = 0;
        ASSERT_EQ(poll(&p, 1, 5000), 1);
    } while (p.revents == POLLIN && !hungUp.hasExpired());
    EXPECT_EQ(p.revents, POLLIN | POLLERR | POLLHUP);
    EXPECT_EQ(::read(raw.fd, buffer.data(), buffer.size()), 8);
    p.revents = 0;
    ASSERT_EQ(poll(&p, 1, 0), 1);
    EXPECT_EQ(p.revents, POLLERR | POLLHUP);
    errno = 0;
    EXPECT_EQ(::read(raw.fd, buffer.data(), buffer.size()), -1);
    EXPECT_EQ(errno, EIO);
    int size = 0;
    errno = 0;
    EXPECT_EQ(ioctl(raw.fd, HIDIOCGRDESCSIZE, &size), -1);
    EXPECT_EQ(errno, ENODEV);

    // The node is gone from the listing and from /dev; a new one comes with
    // the mouse.
    EXPECT_EQ(backend.enumerate().size(), 1u);
    int error = 0;
    EXPECT_FALSE(backend.open(node + QStringLiteral("#col02"), &error));
    EXPECT_EQ(error, ENOENT);
    kernel.plug();
    EXPECT_TRUE(openVendor());
}

TEST_F(HidrawRoad, TheHotplugNotifierFollowsTheNodesOfTheMouse) {
    auto notifier = devnotify::createSystemNotifier();
    ASSERT_TRUE(notifier->isWatching());
    std::vector<std::pair<QString, QStringList>> events;  // "+path" or "-path", with the ids
    QObject::connect(notifier.get(), &devnotify::DeviceNotifier::interfaceArrived,
                     [&](const QStringList& ids, const QString& path) { events.emplace_back(QStringLiteral("+") + path, ids); });
    QObject::connect(notifier.get(), &devnotify::DeviceNotifier::interfaceRemoved,
                     [&](const QStringList& ids, const QString& path) { events.emplace_back(QStringLiteral("-") + path, ids); });

    // What is present at the start is no news.
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());

    kernel.unplug();
    ASSERT_TRUE(processEventsUntil([&] { return events.size() >= 2; }, 5000));
    kernel.plug();
    ASSERT_TRUE(processEventsUntil([&] { return events.size() >= 4; }, 5000));
    QCoreApplication::processEvents();

    const QStringList mouseIds{"HID\\VID_1209&PID_0001&REV_0100&MI_00&Col01", "HID\\VID_1209&PID_0001&MI_00&Col01", "HID\\VID_1209&PID_0001"};
    const QStringList vendorIds{"HID\\VID_1209&PID_0001&REV_0100&MI_00&Col02", "HID\\VID_1209&PID_0001&MI_00&Col02", "HID\\VID_1209&PID_0001"};
    const QString mouse = node + QStringLiteral("#col01");
    const QString vendor = node + QStringLiteral("#col02");
    const std::vector<std::pair<QString, QStringList>> expected = {
        {QStringLiteral("-") + mouse, mouseIds},
        {QStringLiteral("-") + vendor, vendorIds},
        {QStringLiteral("+") + mouse, mouseIds},
        {QStringLiteral("+") + vendor, vendorIds},
    };
    EXPECT_EQ(events, expected);
}
