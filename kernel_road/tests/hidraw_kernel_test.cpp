// The hidraw backend, the sysfs listing and the udev notifier on the real
// kernel: the mouse a USB device on dummy_hcd, its nodes made by usbhid,
// hidraw, devtmpfs and the real udevd.
#include "core/device/ko_hid_data.h"
#include "kernel_road/kernel_mouse.h"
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
using px::testing::readWithin;

namespace {

class HidrawKernel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mouse.start()); }

    hid::HidInterfaceInfo entry(std::uint16_t usagePage) {
        for (const auto& info : backend.enumerate())
            if (info.vendorId == 0x1209 && info.usagePage == usagePage) return info;
        ADD_FAILURE() << "no collection of usage page " << usagePage << " listed";
        return {};
    }
    std::unique_ptr<hid::HidHandle> openVendor() {
        int error = 0;
        auto handle = backend.open(entry(0xFFA0).path, &error);
        EXPECT_TRUE(handle) << std::strerror(error);
        return handle;
    }

    KernelMouse mouse;
    hid::HidrawBackend backend;
};

struct RawNode {
    explicit RawNode(const QString& path, int flags = O_RDWR) : fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NONBLOCK)) {}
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

TEST_F(HidrawKernel, DiscoveryFindsTheMouseByTheIdsOfConfigIniInTheRealSysfs) {
    const QStringList nodes = KernelMouse::nodes();
    ASSERT_EQ(nodes.size(), 2);
    const hid::HidInterfaceInfo vendor = entry(0xFFA0);
    EXPECT_EQ(vendor.path, nodes[0]);  // interface 0
    EXPECT_EQ(vendor.usage, 1);
    EXPECT_EQ(vendor.featureReportLength, 4096);
    EXPECT_EQ(vendor.inputReportLength, 8);
    // A device of two interfaces: each interface's ids name it.
    EXPECT_EQ(vendor.hardwareIds.join(' ').toStdString(), "HID\\VID_1209&PID_0001&REV_0100&MI_00 HID\\VID_1209&PID_0001&MI_00");
    // The pointer, on its own interface.
    const hid::HidInterfaceInfo pointer = entry(0x0001);
    EXPECT_EQ(pointer.path, nodes[1]);
    EXPECT_EQ(pointer.usage, 2);
    EXPECT_TRUE(pointer.hardwareIds.contains(QStringLiteral("HID\\VID_1209&PID_0001&MI_01"))) << pointer.hardwareIds.join(' ').toStdString();

    // The component the programs use picks the vendor collection of the ids
    // config.ini lists, and its feature report goes to the mouse over ep0.
    TkoHIDData hid(backend, TkoHIDData::readIncludeList(programDir() + QStringLiteral("/config.ini")));
    auto param = std::make_unique<THIDDataParam>();
    param->UsageAndPage = {1, 0xFFA0};
    EXPECT_TRUE(hid.IsDeviceExist(*param));
    param->Data.bytes[0] = 2;
    param->Data.bytes[1] = 6;  // opens a write session
    param->Data.DATASIZE = 16;
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*param), 0);
    EXPECT_TRUE(mouse.control(QStringLiteral("status")).contains(QStringLiteral("session=1")));
}

TEST_F(HidrawKernel, FeatureReportsGoThroughUsbhidAndAStallIsEpipe) {
    RawNode raw(KernelMouse::vendorNode());
    ASSERT_GE(raw.fd, 0) << std::strerror(errno);
    hidraw_devinfo info{};
    ASSERT_EQ(ioctl(raw.fd, HIDIOCGRAWINFO, &info), 0);
    EXPECT_EQ(info.bustype, 3u);
    EXPECT_EQ(static_cast<std::uint16_t>(info.vendor), 0x1209);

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
    };
    std::vector<std::uint8_t> answer;
    for (Case c : cases) {
        const std::size_t n = c.report.size();
        errno = 0;
        const int r = ioctl(raw.fd, c.get ? HIDIOCGFEATURE(n) : HIDIOCSFEATURE(n), c.report.data());
        EXPECT_EQ(r < 0 ? -errno : r, c.result) << c.what;
        if (c.get && r > 0) answer = c.report;
    }
    EXPECT_EQ(answer, featureReport(16, {2, 3, 0x2C, 0x01, 4, 0, 0xFA, 0xFA, 1, 2, 3, 4}));
    EXPECT_EQ(mouse.control(QStringLiteral("dump 300 4")), QStringLiteral("ok 01020304"));

    // A failure the firmware was told to give is a stall on the wire.
    auto handle = openVendor();
    ASSERT_TRUE(handle);
    ASSERT_EQ(mouse.control(QStringLiteral("fail 1")), QStringLiteral("ok"));
    EXPECT_EQ(handle->setFeature(featureReport(16, {2, 6})), EPIPE);
    EXPECT_EQ(handle->setFeature(featureReport(16, {2, 6})), 0);
}

TEST_F(HidrawKernel, InputReportsReachTheVendorNodeAndTheKernelKeepsOnlyItsQueue) {
    auto handle = openVendor();
    ASSERT_TRUE(handle);
    RawNode raw(KernelMouse::vendorNode(), O_RDONLY);
    ASSERT_GE(raw.fd, 0);

    ASSERT_TRUE(mouse.control(QStringLiteral("cpi")).startsWith(QStringLiteral("ok 0802")));
    std::array<std::uint8_t, 64> buffer{};
    auto r = readWithin(*handle, buffer, std::chrono::milliseconds(20000));
    ASSERT_EQ(r.status, hid::ReadStatus::Report);
    ASSERT_EQ(r.length, 8u);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[1], 2);

    // The raw file read nothing since: the kernel keeps what came for it,
    // but once its queue is full it drops what comes next, not what it
    // holds. 100 reports, numbered in byte 1, each seen by the handle.
    pollfd p{raw.fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    std::uint8_t small[8];
    ASSERT_EQ(::read(raw.fd, small, sizeof small), 8);  // the level report
    for (int i = 0; i < 100; ++i) {
        const QString hex = QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0'));
        ASSERT_TRUE(mouse.control(QStringLiteral("input 07") + hex + QStringLiteral("000000000000")).startsWith(QStringLiteral("ok")));
        r = readWithin(*handle, buffer, std::chrono::milliseconds(20000));
        ASSERT_EQ(r.status, hid::ReadStatus::Report) << i;
        ASSERT_EQ(buffer[1], i);
    }
    std::vector<int> queued;
    while (::read(raw.fd, small, sizeof small) == 8) queued.push_back(small[1]);
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_EQ(queued.size(), 63u);  // a ring of 64 with one slot free
    EXPECT_EQ(queued.front(), 0);
    EXPECT_EQ(queued.back(), 62);
}

TEST_F(HidrawKernel, UnpluggedTheHandleFailsAndAReplugGetsANewNodeWhileTheOldIsOpen) {
    auto notifier = devnotify::createSystemNotifier();
    ASSERT_TRUE(notifier->isWatching());
    std::vector<QString> events;  // "+path" or "-path"
    QObject::connect(notifier.get(), &devnotify::DeviceNotifier::interfaceArrived,
                     [&](const QStringList& ids, const QString& path) { if (ids.join(' ').contains("VID_1209")) events.push_back(QStringLiteral("+") + path); });
    QObject::connect(notifier.get(), &devnotify::DeviceNotifier::interfaceRemoved,
                     [&](const QStringList& ids, const QString& path) { if (ids.join(' ').contains("VID_1209")) events.push_back(QStringLiteral("-") + path); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());

    const QString oldVendor = KernelMouse::vendorNode();
    const QString oldPointer = KernelMouse::nodes().value(1);
    auto handle = openVendor();
    ASSERT_TRUE(handle);
    mouse.unplug();
    ASSERT_TRUE(processEventsUntil([&] { return events.size() >= 2; }, 30000)) << events.size();

    // The old handle: a reader hears of it, requests fail.
    std::array<std::uint8_t, 8> buffer{};
    const auto r = readWithin(*handle, buffer, std::chrono::milliseconds(20000));
    EXPECT_EQ(r.status, hid::ReadStatus::Disconnected);
    EXPECT_NE(handle->setFeature(featureReport(16, {2, 6})), 0);

    // Plugged back while the old handle is still open: the kernel keeps its
    // minor, so the mouse's vendor collection comes on another node.
    mouse.plug();
    ASSERT_TRUE(processEventsUntil([&] { return events.size() >= 4; }, 30000)) << events.size();
    const QString newVendor = KernelMouse::vendorNode();
    EXPECT_NE(newVendor, oldVendor);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(std::count(events.begin(), events.end(), QStringLiteral("-") + oldVendor), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), QStringLiteral("-") + oldPointer), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), QStringLiteral("+") + newVendor), 1);
    EXPECT_EQ(events[0].front(), QLatin1Char('-'));
    EXPECT_EQ(events[3].front(), QLatin1Char('+'));

    // The new node works; the old handle stays dead.
    int error = 0;
    auto fresh = backend.open(entry(0xFFA0).path, &error);
    ASSERT_TRUE(fresh) << std::strerror(error);
    EXPECT_EQ(fresh->setFeature(featureReport(16, {2, 6})), 0);
    EXPECT_NE(handle->setFeature(featureReport(16, {2, 6})), 0);
}
