/*
 * Tests TkoHIDData against in-memory HID backends: an emulated mouse on a loopback backend,
 * hand-built CountingDevice interfaces, and a counting wrapper. Helpers build requests, interface
 * entries and a recorder, and the tests drive the component through include-list matching, feature
 * reports, access checks, cached listings, held connections and background readers. Input delivery
 * is checked by turning the Qt event loop with processEventsUntil or drainEvents. Where a test
 * must hold the event loop still while another thread acts, it uses waitWithoutEvents. Each test
 * builds its own backend and component.
 */
#include "core/device/ko_hid_data.h"

#include "testing/event_loop.h"

#include "emulator/loopback_mouse.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/loopback_backend.h"
#include "testing/hid_doubles/counting_backend.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <mutex>
#include <thread>

using namespace px;
using px::emulator::DeviceModel;
using px::emulator::Layout;
using px::emulator::plugLoopbackMouse;

namespace {

// Same page and usage that entry gives by default, so every interface built by entry without other
// values carries the collection the requests ask for.
constexpr USAGE_AND_PAGE kMouseCollection{1, 0xFFA0};
const QString kMouseId = "HID\\VID_1209&PID_0001&MI_00";

using px::testing::processEventsUntil;

// Waits for another thread without running the event loop.
bool waitWithoutEvents(const std::function<bool()>& condition, int deadlineMs = 5000) {
    // Spins with yield and never processes events, so anything a reader thread posts to the main
    // thread stays queued; returns false once deadlineMs has passed without the condition.
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > deadlineMs) return false;
        std::this_thread::yield();
    }
    return true;
}

// Lets every queued hand-over run.
void drainEvents() {
    // Twenty passes, so hand-overs posted while earlier ones are being handled also get their
    // turn.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Each call returns a fresh request for the mouse collection, so one test's changes to DeviceID or
// the data never leak into the next; defaults are report id 2 and 16 bytes.
std::unique_ptr<THIDDataParam> request(std::uint8_t id = 2, std::uint32_t size = 16) {
    auto p = std::make_unique<THIDDataParam>();
    p->UsageAndPage = kMouseCollection;
    p->Data.setReportID(id);
    p->Data.DATASIZE = size;
    return p;
}

// Counts the feature reports an interface receives.
class CountingDevice : public hid::LoopbackDevice {
public:
    // Copies the whole report and returns setResult, so a test can make one interface fail a write
    // and see which result reaches the caller.
    int handleSetFeature(std::span<const std::uint8_t> r) override {
        ++sets;
        last.assign(r.begin(), r.end());
        return setResult;
    }
    int handleGetFeature(std::span<std::uint8_t> r) override {
        ++gets;
        // Fills every byte after index 0 with tag plus its index and leaves index 0 alone, so the
        // reply shows which interface answered: tag 0x20 gives 0x21 at index 1.
        for (std::size_t i = 1; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(tag + i);
        return getResult;
    }
    int sets = 0, gets = 0, setResult = 0, getResult = 0;
    std::uint8_t tag = 0;
    std::vector<std::uint8_t> last;
};

// Feature length 4096 lets the 16-byte requests fit; one test shrinks it to 64 to get EMSGSIZE.
hid::HidInterfaceInfo entry(const QString& path, QStringList ids, std::uint16_t page = 0xFFA0, std::uint16_t usage = 1) {
    hid::HidInterfaceInfo i;
    i.path = path;
    i.hardwareIds = std::move(ids);
    i.usagePage = page;
    i.usage = usage;
    i.inputReportLength = 8;
    i.featureReportLength = 4096;
    return i;
}

// A copy of one delivered report; data is copied because the pointer handed to OnData is only read
// during the call.
struct Received {
    QString id, path;
    std::uint8_t reportId = 0;
    std::vector<std::uint8_t> data;
    bool onMainThread = false;
};

// Appends on whichever thread calls OnData and notes whether that is the application's thread; out
// is captured by reference, so it must outlive hid.
void record(TkoHIDData& hid, std::vector<Received>& out) {
    hid.OnData = [&out](const QString& id, const QString& path, std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
        out.push_back({id, path, reportId, std::vector<std::uint8_t>(data, data + size),
                       QThread::currentThread() == QCoreApplication::instance()->thread()});
    };
}

// Delivered with reportId 8 and the remaining seven bytes {2, 5, 0, 0, 0, 0, 0} as data, as the
// reader test below checks.
const std::vector<std::uint8_t> kCpiReport = {8, 2, 5, 0, 0, 0, 0, 0};

}  // namespace

// The file checks these rules: the section name matches in any case (the file has
// "includehiddevicelist"), the key ID1 matches id1, and the id1 in [Other] is ignored. Spaces and
// quotes around a value are dropped. The empty id3 ends the list, so id4 is never read.
TEST(TkoHIDData, IncludeListEndsAtTheFirstMissingOrEmptyId) {
    const QString dir = px::testing::makeTempDir("cfg");
    QFile f(dir + "/config.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Other]\nid1=x\n[includehiddevicelist]\nID1=HID\\VID_1209&PID_0001&MI_00\nid2=  \"HID\\VID_AAAA&PID_BBBB\"  \nid3=\nid4=HID\\VID_CCCC\n");
    f.close();
    // A missing file gives an empty list, not an error.
    EXPECT_EQ(TkoHIDData::readIncludeList(dir + "/config.ini"), (QStringList{kMouseId, "HID\\VID_AAAA&PID_BBBB"}));
    EXPECT_TRUE(TkoHIDData::readIncludeList(dir + "/missing.ini").isEmpty());

    QFile many(dir + "/many.ini");
    ASSERT_TRUE(many.open(QIODevice::WriteOnly));
    many.write("[IncludeHIDDeviceList]\n");
    for (int i = 1; i <= 105; ++i) many.write(QStringLiteral("id%1=ID%1\n").arg(i).toLatin1());
    many.close();
    const QStringList ids = TkoHIDData::readIncludeList(dir + "/many.ini");
    // Of the 105 ids written, 101 come back, ending at ID101, so the list has a fixed limit.
    ASSERT_EQ(ids.size(), 101);
    EXPECT_EQ(ids.last(), "ID101");
}

// Reads the config.ini next to the program, so a change to that file can fail this test; both
// layouts must be found through it.
TEST(TkoHIDData, ShippedConfigListsTheEmulatedMouse) {
    const QStringList ids = TkoHIDData::readIncludeList(px::testing::programDir() + "/config.ini");
    ASSERT_FALSE(ids.isEmpty());
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    for (const Layout layout : {Layout::VendorOnly, Layout::MouseAndVendor}) {
        const auto mouse = plugLoopbackMouse(backend, model, layout);
        TkoHIDData hid(backend, ids);
        EXPECT_TRUE(hid.IsDeviceExist(*request())) << int(layout);
        px::emulator::unplugLoopbackMouse(backend, mouse);
    }
}

// Each row sets the include list, the request's DeviceID and whether the mouse is plugged. A
// keyboard with a listed id but another page and usage is plugged the whole time, so a match needs
// both a listed id and the collection.
TEST(TkoHIDData, IsDeviceExistFollowsTheMatchRules) {
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    auto keyboard = std::make_shared<CountingDevice>();
    backend.plug(entry("kbd", {"HID\\VID_04D9&PID_1702&MI_00"}, 0x0001, 0x0006), keyboard);

    const struct {
        const char* what;
        QStringList include;
        QString deviceId;
        bool mousePlugged;
        bool expected;
    } cases[] = {
        {"empty list accepts any interface with the collection", {}, "", true, true},
        {"an id of the list", {"HID\\VID_04D9&PID_1702&MI_00", kMouseId}, "", true, true},
        {"an id in another case", {"hid\\vid_1209&pid_0001&mi_00"}, "", true, true},
        {"an id that is missing", {"HID\\VID_AAAA&PID_BBBB"}, "", true, false},
        {"the keyboard's id: listed, but without the collection", {"HID\\VID_04D9&PID_1702&MI_00"}, "", true, false},
        {"\"*\" keeps the list", {"HID\\VID_AAAA&PID_BBBB"}, "*", true, false},
        {"a device id replaces the list", {"HID\\VID_AAAA&PID_BBBB"}, kMouseId, true, true},
        {"a device id that is missing", {}, "HID\\VID_1209&PID_0002", true, false},
        {"no mouse at all", {}, "", false, false},
    };
    for (const auto& c : cases) {
        // A default PluggedMouse stands for no mouse, and the unplug at the end of the row is
        // called with it all the same.
        const auto mouse = c.mousePlugged ? plugLoopbackMouse(backend, model) : px::emulator::PluggedMouse{};
        TkoHIDData hid(backend, c.include);
        auto r = request();
        r->DeviceID = c.deviceId;
        EXPECT_EQ(hid.IsDeviceExist(*r), c.expected) << c.what;
        px::emulator::unplugLoopbackMouse(backend, mouse);
    }

    // A mouse whose vendor collection sits in a second interface, and one that
    // cannot be opened.
    const auto split = plugLoopbackMouse(backend, model, Layout::TwoInterfaces);
    TkoHIDData hid(backend, {"HID\\VID_1209&PID_0001&MI_00"});
    EXPECT_FALSE(hid.IsDeviceExist(*request())) << "the listed interface has no vendor collection";
    TkoHIDData any(backend, {});
    EXPECT_TRUE(any.IsDeviceExist(*request()));
    // An open that fails with EACCES makes the interface count as absent for IsDeviceExist.
    backend.setOpenError(split.vendorPath, EACCES);
    EXPECT_FALSE(any.IsDeviceExist(*request())) << "an interface that cannot be opened does not match";
}

TEST(TkoHIDData, FeatureReportRoundTripThroughTheMouse) {
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    plugLoopbackMouse(backend, model);
    TkoHIDData hid(backend, {kMouseId});

    // Write one byte at 69, then read it back: header, then the answer.
    auto w = request(2, 16);
    // Write report: the model's memory at 69 takes its last byte, 0x42.
    const std::uint8_t write[] = {2, 2, 69, 0, 1, 0, 0xFA, 0xFA, 0x42};
    std::copy(std::begin(write), std::end(write), w->Data.bytes.begin());
    // Success is 0, and the request comes back with a nonzero DeviceHandle filled in.
    ASSERT_EQ(hid.HidFindAndSetFeatureReport(*w), 0);
    EXPECT_NE(w->DeviceHandle, 0u);
    EXPECT_EQ(model->memory()[69], 0x42);

    auto h = request(2, 16);
    // Same as the write header except the second byte, and without the payload byte. It is sent as
    // a set report, and the answer is fetched by the get that follows.
    const std::uint8_t header[] = {2, 3, 69, 0, 1, 0, 0xFA, 0xFA};
    std::copy(std::begin(header), std::end(header), h->Data.bytes.begin());
    ASSERT_EQ(hid.HidFindAndSetFeatureReport(*h), 0);
    auto answer = request(2, 16);
    ASSERT_EQ(hid.HidFindAndGetFeatureReport(*answer), 0);
    EXPECT_EQ(answer->Data.ReportID(), 2);
    // The answer keeps report id 2; its data holds 3 at index 0 and the stored 0x42 at index 7.
    EXPECT_EQ(answer->Data.DATAReally()[0], 3);
    EXPECT_EQ(answer->Data.DATAReally()[7], 0x42);
}

TEST(TkoHIDData, FeatureReportsGoToEveryMatchingInterface) {
    hid::LoopbackBackend backend;
    auto first = std::make_shared<CountingDevice>();
    auto second = std::make_shared<CountingDevice>();
    first->tag = 0x10;
    second->tag = 0x20;
    // Two interfaces with the same hardware id and collection, so both match one request.
    backend.plug(entry("a", {kMouseId}), first);
    backend.plug(entry("b", {kMouseId}), second);
    TkoHIDData hid(backend, {kMouseId});

    auto set = request(2, 16);
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*set), 0);
    EXPECT_EQ(first->sets, 1);
    EXPECT_EQ(second->sets, 1);

    // The result and the data are those of the last interface.
    second->setResult = EIO;
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*set), EIO);
    first->setResult = EPIPE;
    second->setResult = 0;
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*set), 0);
    auto get = request(2, 16);
    EXPECT_EQ(hid.HidFindAndGetFeatureReport(*get), 0);
    // 0x21 is second's tag 0x20 plus index 1, so the data returned is the last interface's.
    EXPECT_EQ(get->Data.bytes[1], 0x21);

    // A failed read leaves the caller's data as it was.
    auto kept = request(2, 16);
    kept->Data.bytes[1] = 0x77;
    first->getResult = EIO;
    second->getResult = EIO;
    // When every read fails, the caller's 0x77 at index 1 stays.
    EXPECT_EQ(hid.HidFindAndGetFeatureReport(*kept), EIO);
    EXPECT_EQ(kept->Data.bytes[1], 0x77);
}

TEST(TkoHIDData, RequestsThatNoInterfaceCanTakeAreErrors) {
    hid::LoopbackBackend backend;
    auto device = std::make_shared<CountingDevice>();
    auto small = entry("a", {kMouseId});
    // Only 64 bytes of feature report, so the 1024-byte row overflows it.
    small.featureReportLength = 64;
    backend.plug(small, device);
    TkoHIDData hid(backend, {kMouseId});

    const struct {
        const char* what;
        std::uint32_t size;
        int expected;
    } cases[] = {
        {"longer than the collection's feature reports", 1024, EMSGSIZE},
        {"no size", 0, EINVAL},
        {"beyond the record", 65537, EINVAL},
    };
    // Each size is checked before any interface is reached: sets and gets stay at zero, and the
    // same errors come from both directions.
    for (const auto& c : cases) {
        auto r = request(4, c.size);
        EXPECT_EQ(hid.HidFindAndSetFeatureReport(*r), c.expected) << c.what;
        EXPECT_EQ(hid.HidFindAndGetFeatureReport(*r), c.expected) << c.what;
    }
    EXPECT_EQ(device->sets + device->gets, 0);

    TkoHIDData other(backend, {"HID\\VID_AAAA&PID_BBBB"});
    auto r = request();
    // No interface with a listed id gives ENODEV, not EINVAL or EMSGSIZE.
    EXPECT_EQ(other.HidFindAndSetFeatureReport(*r), ENODEV);
    EXPECT_EQ(other.HidFindAndGetFeatureReport(*r), ENODEV);
}

TEST(TkoHIDData, AMouseThisUserMayNotOpenIsToldApartFromAMissingOne) {
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    TkoHIDData hid(backend, {kMouseId});
    using Access = TkoHIDData::TDeviceAccess;
    // Found, Denied and Missing tell a present mouse from one whose open fails with EACCES and
    // from none; ENOENT at open counts as Missing.
    EXPECT_EQ(hid.CheckDeviceAccess(*request()), Access::Missing);

    const auto mouse = plugLoopbackMouse(backend, model);
    EXPECT_EQ(hid.CheckDeviceAccess(*request()), Access::Found);
    backend.setOpenError(mouse.vendorPath, EACCES);
    EXPECT_EQ(hid.CheckDeviceAccess(*request()), Access::Denied);
    // IsDeviceExist counts a denied mouse as absent, unlike CheckDeviceAccess.
    EXPECT_FALSE(hid.IsDeviceExist(*request()));
    backend.setOpenError(mouse.vendorPath, ENOENT);  // gone between listing and open
    EXPECT_EQ(hid.CheckDeviceAccess(*request()), Access::Missing);

    // Someone else's device that this user may not open is not the mouse.
    backend.setOpenError(mouse.vendorPath, 0);
    auto other = entry("other", {"HID\\VID_AAAA&PID_BBBB"});
    backend.plug(other, std::make_shared<CountingDevice>());
    // This device has an id the list does not hold, so its EACCES must not turn Missing into
    // Denied.
    backend.setOpenError("other", EACCES);
    px::emulator::unplugLoopbackMouse(backend, mouse);
    EXPECT_EQ(hid.CheckDeviceAccess(*request()), Access::Missing);
}

// What each feature report costs: with a notifier that watches, the listing
// and the open handle last until it tells of a change.
TEST(TkoHIDData, FeatureReportsSearchOncePerPlugChange) {
    hid::LoopbackBackend loopback;
    // Counts listings and opens made through the loopback backend below it, so the test can see
    // how often the component searches.
    hid::testing::CountingBackend backend(loopback);
    auto device = std::make_shared<CountingDevice>();
    loopback.plug(entry("first", {kMouseId}), device);
    TkoHIDData hid(backend, {kMouseId});
    devnotify::ManualNotifier notifier;
    // Only a notifier that is watching makes the component keep its listing and open handle
    // between requests.
    hid.FollowInterfaceChanges(notifier);
    ASSERT_TRUE(hid.keepsInterfaces());

    // Heard after the component: the component knows of the change already.
    bool presentAtArrival = false;
    // Connected after FollowInterfaceChanges, so this slot runs after the component's own; it
    // checks that the component has taken in the arrival before other listeners run.
    QObject::connect(&notifier, &devnotify::DeviceNotifier::interfaceArrived, [&] { presentAtArrival = hid.IsDeviceExist(*request()); });

    for (int i = 0; i < 10; ++i) ASSERT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
    // Ten reports cost one listing and one open in all.
    EXPECT_EQ(backend.listings, 1);
    EXPECT_EQ(backend.opens, 1);
    EXPECT_EQ(device->sets, 10);

    // Unplugged and plugged back under another path, and told.
    loopback.unplug("first");
    notifier.announceRemoval({kMouseId}, "first");
    // After the removal notice the mouse counts as absent.
    EXPECT_FALSE(hid.IsDeviceExist(*request()));
    loopback.plug(entry("back", {kMouseId}), device);
    notifier.announceArrival({kMouseId}, "back");
    EXPECT_TRUE(presentAtArrival);
    const int listings = backend.listings;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
    // After the arrival notice the listing is reused again, and exactly one handle is open on the
    // new path.
    EXPECT_EQ(backend.listings, listings);
    EXPECT_EQ(loopback.openHandles("back"), 1);

    // Plugged out and in again before the notice: the report finds the mouse
    // where it is now, and the old handle is not used.
    loopback.unplug("back");
    auto again = std::make_shared<CountingDevice>();
    loopback.plug(entry("again", {kMouseId}), again);
    // Unplugged and plugged back with no notice: the report still succeeds on the new path.
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
    EXPECT_EQ(again->sets, 1);
    EXPECT_EQ(loopback.openHandles("again"), 1);
    // The old device stays at 20 writes, so the stale handle was not written to.
    EXPECT_EQ(device->sets, 20);
}

// A write session's reports belong to the device that took its opening. The
// mouse comes back under its old node's name, as a hidraw number is given
// again, and with or without the notice in between: nothing of the session
// reaches it, and after the session it is the mouse again.
TEST(TkoHIDData, AHeldConnectionEndsWithItsDeviceAndLeavesTheOneThatCameBackToLaterRequests) {
    // All four pairings of followed or not followed with told or untold must behave the same.
    for (const bool told : {false, true}) {
        for (const bool keeping : {false, true}) {
            SCOPED_TRACE(std::string(keeping ? "keeping" : "not keeping") + (told ? ", the change told" : ", untold"));
            hid::LoopbackBackend loopback;
            auto first = std::make_shared<CountingDevice>();
            loopback.plug(entry("node0", {kMouseId}), first);
            TkoHIDData hid(loopback, {kMouseId});
            devnotify::ManualNotifier notifier;
            if (keeping) hid.FollowInterfaceChanges(notifier);
            ASSERT_EQ(hid.keepsInterfaces(), keeping);
            // Plugs the new device back under the same name, node0, so a path alone cannot tell it
            // from the old one.
            const auto replug = [&](std::shared_ptr<CountingDevice> device) {
                loopback.unplug("node0");
                if (told) notifier.announceRemoval({kMouseId}, "node0");
                loopback.plug(entry("node0", {kMouseId}), std::move(device));
                if (told) notifier.announceArrival({kMouseId}, "node0");
            };

            // Plugged back before the session: the session is the new mouse's.
            ASSERT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
            auto second = std::make_shared<CountingDevice>();
            replug(second);
            // The session takes its device from its first report, which goes to second, plugged
            // back before the hold.
            hid.HoldConnection();
            EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
            EXPECT_EQ(hid.HidFindAndGetFeatureReport(*request()), 0);
            EXPECT_FALSE(hid.ConnectionLost());
            hid.ReleaseConnection();
            EXPECT_EQ(second->sets, 1);
            EXPECT_EQ(second->gets, 1);

            // Plugged back inside the session: the rest of it, nested holds
            // too, reaches nothing.
            hid.HoldConnection();
            ASSERT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
            auto third = std::make_shared<CountingDevice>();
            replug(third);
            hid.HoldConnection();
            EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), ENODEV);
            hid.ReleaseConnection();
            EXPECT_EQ(hid.HidFindAndGetFeatureReport(*request()), ENODEV);
            EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), ENODEV);
            EXPECT_TRUE(hid.ConnectionLost());
            // Whether the mouse is there is another question than the session's.
            EXPECT_TRUE(hid.IsDeviceExist(*request()));
            // second got the write before the replug and none after; third got nothing.
            EXPECT_EQ(second->sets, 2);
            EXPECT_EQ(third->sets + third->gets, 0);
            // Only the outer release ends the session and clears ConnectionLost.
            hid.ReleaseConnection();
            EXPECT_FALSE(hid.ConnectionLost());

            // After the session the mouse is followed where it is now.
            EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
            EXPECT_EQ(third->sets, 1);
            // With a notifier the new handle on node0 stays open after the report; without one it
            // is closed again.
            EXPECT_EQ(loopback.openHandles("node0"), keeping ? 1 : 0);
        }
    }
}

// A report the mouse refuses inside a session leaves the session its
// device: the close that follows still reaches it. A mouse missing at the
// opening leaves the session no device at all, also when it comes later.
TEST(TkoHIDData, AHeldConnectionOutlivesARefusedReportAndIsNothingWhenNoDeviceTookItsFirst) {
    hid::LoopbackBackend loopback;
    auto device = std::make_shared<CountingDevice>();
    loopback.plug(entry("node0", {kMouseId}), device);
    TkoHIDData hid(loopback, {kMouseId});
    hid.HoldConnection();
    ASSERT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
    device->setResult = EIO;
    // The refused report still reaches the device, and the next report of the same session
    // succeeds, so one error does not lose the session.
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), EIO);
    device->setResult = 0;
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
    EXPECT_EQ(device->sets, 3);
    hid.ReleaseConnection();

    loopback.unplug("node0");
    hid.HoldConnection();
    // No mouse at the session's first report leaves the session without a device.
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), ENODEV);
    loopback.plug(entry("node0", {kMouseId}), device);
    // A mouse plugged in later in the same session is not taken up; its count stays 3.
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), ENODEV);
    EXPECT_EQ(device->sets, 3);
    hid.ReleaseConnection();
    // After the release the next report finds the mouse again.
    EXPECT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
    EXPECT_EQ(device->sets, 4);
}

TEST(TkoHIDData, WithoutNewsOfChangesEveryRequestSearches) {
    hid::LoopbackBackend loopback;
    hid::testing::CountingBackend backend(loopback);
    loopback.plug(entry("mouse", {kMouseId}), std::make_shared<CountingDevice>());

    // A notifier that cannot watch, and one that goes away.
    class Deaf : public devnotify::DeviceNotifier {
    public:
        // A notifier that is not watching is not enough for the component to keep interfaces.
        bool isWatching() const override { return false; }
    };
    TkoHIDData deaf(backend, {kMouseId});
    Deaf silent;
    deaf.FollowInterfaceChanges(silent);
    EXPECT_FALSE(deaf.keepsInterfaces());

    TkoHIDData hid(backend, {kMouseId});
    auto notifier = std::make_unique<devnotify::ManualNotifier>();
    hid.FollowInterfaceChanges(*notifier);
    ASSERT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
    // Destroying the notifier stops the keeping and closes the open handle.
    notifier.reset();
    EXPECT_FALSE(hid.keepsInterfaces());
    EXPECT_EQ(loopback.openHandles("mouse"), 0);
    const int listings = backend.listings;
    ASSERT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
    ASSERT_EQ(hid.HidFindAndSetFeatureReport(*request()), 0);
    // Two more requests make two more listings, one each.
    EXPECT_EQ(backend.listings, listings + 2);
}

// One reader runs per matching interface, two here, and each delivery runs on the application's
// thread.
TEST(TkoHIDData, ReadersOfTwoInterfacesDeliverOnTheMainThread) {
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    const auto one = plugLoopbackMouse(backend, model, Layout::VendorOnly, "one");
    const auto two = plugLoopbackMouse(backend, model, Layout::MouseAndVendor, "two");
    TkoHIDData hid(backend, {});
    // A sleeper that returns at once, so the readers never really pause.
    hid.setSleeper([](auto) {});
    std::vector<Received> got;
    record(hid, got);
    hid.HidFindAndReadDevice(kMouseCollection, "*");
    EXPECT_EQ(hid.runningReaders(), 2);
    ASSERT_TRUE(processEventsUntil([&] { return backend.openHandles(one.vendorPath) == 1 && backend.openHandles(two.vendorPath) == 1; }));

    backend.sendInput(one.vendorPath, kCpiReport);
    const std::vector<std::uint8_t> buttons = {7, 1, 0, 0, 0, 0, 0, 0};
    backend.sendInput(two.vendorPath, buttons);
    ASSERT_TRUE(processEventsUntil([&] { return got.size() == 2; }));
    // Sorted by path, since the two readers hand over in no fixed order.
    std::sort(got.begin(), got.end(), [](const Received& a, const Received& b) { return a.path < b.path; });
    EXPECT_EQ(got[0].path, one.vendorPath);
    // The hardware ids differ between the layouts, and each delivery names the one of the
    // interface it came from.
    EXPECT_EQ(got[0].id, "HID\\VID_1209&PID_0001&REV_0100&MI_00");
    EXPECT_EQ(got[0].reportId, 8);
    EXPECT_EQ(got[0].data, (std::vector<std::uint8_t>{2, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(got[1].path, two.vendorPath);
    EXPECT_EQ(got[1].id, "HID\\VID_1209&PID_0001&REV_0100&MI_00&Col02");
    EXPECT_EQ(got[1].reportId, 7);
    EXPECT_TRUE(got[0].onMainThread && got[1].onMainThread);

    hid.HidStopRead();
    // The stop ends every reader and closes its handle.
    EXPECT_TRUE(processEventsUntil([&] { return hid.runningReaders() == 0; }));
    EXPECT_EQ(backend.openHandles(one.vendorPath), 0);
}

TEST(TkoHIDData, NoReaderOfAStoppedBatchDeliversAnything) {
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    const auto mouse = plugLoopbackMouse(backend, model);
    TkoHIDData hid(backend, {});
    int pauses = 0;
    // Records every pause the component asks for; each must be 20 ms.
    hid.setSleeper([&](std::chrono::milliseconds ms) {
        EXPECT_EQ(ms.count(), 20);
        ++pauses;
    });
    std::vector<Received> got;
    record(hid, got);

    // Reports read but not yet handed over when the stop comes are dropped;
    // the restarted batch delivers what comes after, once.
    hid.HidFindAndReadDevice(kMouseCollection, "*");
    ASSERT_TRUE(processEventsUntil([&] { return backend.openHandles(mouse.vendorPath) == 1; }));
    backend.sendInput(mouse.vendorPath, kCpiReport);
    backend.sendInput(mouse.vendorPath, kCpiReport);
    // The reader took the first report and waits for the main thread, which
    // does not turn its event loop before the stop.
    ASSERT_TRUE(waitWithoutEvents([&] { return backend.queuedReports(mouse.vendorPath) == 1; }));
    hid.HidStopRead();
    // The stop asks for exactly one pause.
    EXPECT_EQ(pauses, 1);
    hid.HidFindAndReadDevice(kMouseCollection, "*");
    ASSERT_TRUE(processEventsUntil([&] { return hid.runningReaders() == 1 && backend.openHandles(mouse.vendorPath) == 1; }));
    drainEvents();
    // The test expects nothing at all, neither the report the old reader held nor the one left
    // queued.
    EXPECT_TRUE(got.empty());

    const std::vector<std::uint8_t> later = {8, 1, 1, 0, 0, 0, 0, 0};
    backend.sendInput(mouse.vendorPath, later);
    ASSERT_TRUE(processEventsUntil([&] { return !got.empty(); }));
    drainEvents();
    ASSERT_EQ(got.size(), 1u);
    // Report id 8 is stripped, so data[0] is the second byte of later, 1; it is delivered only
    // once.
    EXPECT_EQ(got[0].data[0], 1);
}

TEST(TkoHIDData, StopBeforeTheFirstReportDeliversNothing) {
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    const auto mouse = plugLoopbackMouse(backend, model);
    TkoHIDData hid(backend, {});
    hid.setSleeper([](auto) {});
    std::vector<Received> got;
    record(hid, got);
    hid.HidFindAndReadDevice(kMouseCollection, "*");
    // Stopped straight after the start, before any input; the report sent after it must never
    // reach OnData.
    hid.HidStopRead();
    backend.sendInput(mouse.vendorPath, kCpiReport);
    ASSERT_TRUE(processEventsUntil([&] { return hid.runningReaders() == 0; }));
    drainEvents();
    EXPECT_TRUE(got.empty());
}

TEST(TkoHIDData, RemovedDeviceIsReportedOnceByEachReader) {
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    const auto one = plugLoopbackMouse(backend, model, Layout::VendorOnly, "one");
    const auto two = plugLoopbackMouse(backend, model, Layout::VendorOnly, "two");
    TkoHIDData hid(backend, {});
    hid.setSleeper([](auto) {});
    QStringList gone;
    bool onMainThread = true;
    // Called once per removed interface with its path, and marked false if any call comes on
    // another thread.
    hid.OnDeviceNotConnected = [&](const QString&, const QString& path) {
        gone << path;
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    hid.HidFindAndReadDevice(kMouseCollection, "*");
    ASSERT_TRUE(processEventsUntil([&] { return backend.openHandles(one.vendorPath) == 1 && backend.openHandles(two.vendorPath) == 1; }));
    px::emulator::unplugLoopbackMouse(backend, one);
    ASSERT_TRUE(processEventsUntil([&] { return gone.size() == 1; }));
    // The reader of the other mouse reads on.
    ASSERT_TRUE(processEventsUntil([&] { return hid.runningReaders() == 1; }));
    // The reader of the other mouse keeps its handle after the first is unplugged.
    EXPECT_EQ(backend.openHandles(two.vendorPath), 1);
    px::emulator::unplugLoopbackMouse(backend, two);
    ASSERT_TRUE(processEventsUntil([&] { return hid.runningReaders() == 0; }));
    drainEvents();
    EXPECT_EQ(gone, (QStringList{one.vendorPath, two.vendorPath}));
    EXPECT_TRUE(onMainThread);
}

TEST(TkoHIDData, FastOnDataDeliversOnTheReaderThread) {
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    const auto mouse = plugLoopbackMouse(backend, model);
    TkoHIDData hid(backend, {});
    hid.setSleeper([](auto) {});
    std::mutex m;
    std::vector<Received> got;
    // With FastOnData the reader calls OnData on its own thread, so the handler locks m to share
    // got with the test thread.
    hid.FastOnData = true;
    hid.OnData = [&](const QString& id, const QString& path, std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
        std::lock_guard lock(m);
        got.push_back({id, path, reportId, std::vector<std::uint8_t>(data, data + size),
                       QThread::currentThread() == QCoreApplication::instance()->thread()});
    };
    hid.HidFindAndReadDevice(kMouseCollection, "*");
    ASSERT_TRUE(processEventsUntil([&] { return backend.openHandles(mouse.vendorPath) == 1; }));
    backend.sendInput(mouse.vendorPath, kCpiReport);
    // No event loop turn is needed: the reader calls the handler itself.
    waitWithoutEvents([&] {
        std::lock_guard lock(m);
        return !got.empty();
    });
    std::lock_guard lock(m);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].onMainThread);
}

TEST(TkoHIDData, DestroyingTheComponentEndsItsReaders) {
    hid::LoopbackBackend backend;
    auto model = std::make_shared<DeviceModel>();
    const auto mouse = plugLoopbackMouse(backend, model);
    bool delivered = false;
    {
        TkoHIDData hid(backend, {});
        // Takes any arguments, since only the fact of a call matters.
        hid.OnData = [&](auto&&...) { delivered = true; };
        hid.HidFindAndReadDevice(kMouseCollection, "*");
        ASSERT_TRUE(processEventsUntil([&] { return backend.openHandles(mouse.vendorPath) == 1; }));
        // A reader is waiting to hand this over when the component goes.
        backend.sendInput(mouse.vendorPath, kCpiReport);
    }
    drainEvents();
    // The component's destructor ends the reader and drops the report it was about to hand over;
    // the handle is closed afterwards.
    EXPECT_FALSE(delivered);
    EXPECT_EQ(backend.openHandles(mouse.vendorPath), 0);
}
