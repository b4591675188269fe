#include "platform/hid/interface_keeper.h"

#include "platform/hid/loopback_backend.h"
#include "testing/hid_doubles/counting_backend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

using namespace px::hid;
using px::hid::testing::CountingBackend;

namespace {

// Answers every feature report; counts them and can fail them.
class Device : public LoopbackDevice {
public:
    int handleSetFeature(std::span<const std::uint8_t>) override {
        ++sets;
        return failWith;
    }
    int handleGetFeature(std::span<std::uint8_t>) override { return failWith; }
    int sets = 0;
    int failWith = 0;
};

HidInterfaceInfo entry(const QString& path, std::uint16_t page = 0xFFA0) {
    HidInterfaceInfo i;
    i.path = path;
    i.hardwareIds = {"HID\\VID_1209&PID_0001&MI_00"};
    i.usagePage = page;
    i.usage = 1;
    i.featureReportLength = 16;
    return i;
}

const std::vector<std::uint8_t> kReport(16, 2);

struct Rig {
    Rig() : counted(loopback), keeper(counted) {}

    // One feature report to every vendor collection, as the component sends
    // it; the paths it reached, in order. `held`: as a report of a session.
    QStringList send(InterfaceKeeper::Outcome* outcome = nullptr, bool held = false) {
        QStringList reached;
        const auto search = held ? &InterfaceKeeper::searchHeld : &InterfaceKeeper::search;
        const auto o = (keeper.*search)([](const HidInterfaceInfo& i) { return i.usagePage == 0xFFA0; },
                                     [&](const HidInterfaceInfo& i, HidHandle& h) {
                                         reached << i.path;
                                         return h.setFeature(kReport);
                                     },
                                     [&] { reached.clear(); });
        if (outcome) *outcome = o;
        return reached;
    }

    LoopbackBackend loopback;
    CountingBackend counted;
    InterfaceKeeper keeper;
};

}  // namespace

TEST(InterfaceKeeper, NotKeepingListsAndOpensForEveryRequest) {
    Rig rig;
    auto device = std::make_shared<Device>();
    rig.loopback.plug(entry("a"), device);
    rig.loopback.plug(entry("kbd", 0x0001), std::make_shared<Device>());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.send(), QStringList{"a"});
    EXPECT_EQ(rig.counted.listings, 3);
    EXPECT_EQ(rig.counted.opens, 3);  // the keyboard is never opened
    EXPECT_EQ(rig.loopback.openHandles("a"), 0);
    EXPECT_EQ(device->sets, 3);
}

TEST(InterfaceKeeper, KeepingListsAndOpensOncePerChange) {
    Rig rig;
    rig.keeper.setKeeping(true);
    auto one = std::make_shared<Device>(), two = std::make_shared<Device>();
    rig.loopback.plug(entry("a"), one);
    rig.loopback.plug(entry("b"), two);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.send(), (QStringList{"a", "b"})) << "every match, in listing order";
    EXPECT_EQ(rig.counted.listings, 1);
    EXPECT_EQ(rig.counted.opens, 2);
    EXPECT_EQ(one->sets, 5);
    EXPECT_EQ(two->sets, 5);
    EXPECT_EQ(rig.loopback.openHandles("a"), 1);

    // The notifier's news: the kept handles close, the next request searches.
    rig.keeper.forgetAll();
    EXPECT_EQ(rig.loopback.openHandles("a"), 0);
    EXPECT_EQ(rig.send(), (QStringList{"a", "b"}));
    EXPECT_EQ(rig.counted.listings, 2);
    EXPECT_EQ(rig.counted.opens, 4);

    // Keeping ends: nothing stays open.
    rig.keeper.setKeeping(false);
    EXPECT_EQ(rig.loopback.openHandles("a") + rig.loopback.openHandles("b"), 0);
}

// Plug changes the notifier has not told yet: what a fresh search would do.
TEST(InterfaceKeeper, UntoldPlugChangesDecideAsAFreshSearch) {
    const struct {
        const char* what;
        QStringList before;     // plugged, and kept by a first report
        QStringList unplugged;  // then
        QStringList plugged;    // then, each a new device
        QStringList reached;    // by the next report
    } cases[] = {
        {"one of two vanished: skipped, the other still gets it", {"a", "b"}, {"a"}, {}, {"b"}},
        {"re-plugged under a new node", {"a"}, {"a"}, {"c"}, {"c"}},
        {"re-plugged under the same node: the new device, never the old handle", {"a"}, {"a"}, {"a"}, {"a"}},
        {"gone altogether", {"a"}, {"a"}, {}, {}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.keeper.setKeeping(true);
        std::map<QString, std::shared_ptr<Device>> devices;
        for (const QString& p : c.before) rig.loopback.plug(entry(p), devices[p] = std::make_shared<Device>());
        rig.send();
        std::vector<std::shared_ptr<Device>> gone;
        for (const QString& p : c.unplugged) {
            rig.loopback.unplug(p);
            gone.push_back(devices[p]);
        }
        for (const QString& p : c.plugged) rig.loopback.plug(entry(p), devices[p] = std::make_shared<Device>());

        InterfaceKeeper::Outcome outcome;
        EXPECT_EQ(rig.send(&outcome), c.reached) << c.what;
        EXPECT_EQ(outcome.opened, static_cast<int>(c.reached.size())) << c.what;
        for (const auto& d : gone) EXPECT_EQ(d->sets, 1) << c.what << ": a device that went got another report";
        for (const QString& p : c.reached) EXPECT_LE(rig.loopback.openHandles(p), 1) << c.what << ": " << p.toStdString();
        // The change is known now: the next report needs no listing.
        const int listings = rig.counted.listings;
        EXPECT_EQ(rig.send(), c.reached) << c.what;
        EXPECT_LE(rig.counted.listings, listings + 1) << c.what;
        const int settled = rig.counted.listings;
        rig.send();
        EXPECT_EQ(rig.counted.listings, settled) << c.what;
    }
}

TEST(InterfaceKeeper, AFailedHandleIsOpenedAgainAndTheListingKept) {
    Rig rig;
    rig.keeper.setKeeping(true);
    auto device = std::make_shared<Device>();
    rig.loopback.plug(entry("a"), device);
    rig.send();
    device->failWith = EIO;
    rig.send();
    device->failWith = 0;
    EXPECT_EQ(rig.send(), QStringList{"a"});
    EXPECT_EQ(rig.counted.opens, 2);
    EXPECT_EQ(rig.counted.listings, 1);
}

TEST(InterfaceKeeper, ANodeThisUserMayNotOpenIsToldAndTriedAgain) {
    Rig rig;
    rig.keeper.setKeeping(true);
    rig.loopback.plug(entry("a"), std::make_shared<Device>());
    for (const int error : {EACCES, EPERM}) {
        rig.loopback.setOpenError("a", error);
        InterfaceKeeper::Outcome outcome;
        EXPECT_TRUE(rig.send(&outcome).isEmpty());
        EXPECT_EQ(outcome.accepted, 1);
        EXPECT_EQ(outcome.opened, 0);
        EXPECT_EQ(outcome.denied, 1) << error;
    }
    // A rule applied later (udevadm trigger) is no plug change: the next
    // request opens the node all the same.
    rig.loopback.setOpenError("a", 0);
    InterfaceKeeper::Outcome outcome;
    EXPECT_EQ(rig.send(&outcome), QStringList{"a"});
    EXPECT_EQ(outcome.denied, 0);
    EXPECT_EQ(rig.counted.listings, 1);

    // A node that is simply missing is no denial.
    rig.loopback.setOpenError("a", ENOENT);
    rig.keeper.forgetAll();
    EXPECT_EQ(rig.send(&outcome), QStringList{});
    EXPECT_EQ(outcome.denied, 0);
}

TEST(InterfaceKeeper, OwnedHandlesAreFreshAndApartFromTheKeptOnes) {
    Rig rig;
    rig.keeper.setKeeping(true);
    rig.loopback.plug(entry("a"), std::make_shared<Device>());
    rig.send();
    std::vector<std::unique_ptr<HidHandle>> taken;
    const auto outcome = rig.keeper.searchOwned([](const HidInterfaceInfo&) { return true; },
                                                [&](const HidInterfaceInfo&, std::unique_ptr<HidHandle>& h) { taken.push_back(std::move(h)); });
    EXPECT_EQ(outcome.opened, 1);
    EXPECT_EQ(rig.loopback.openHandles("a"), 2);  // the kept one and the reader's
    EXPECT_EQ(rig.counted.listings, 1);
    rig.keeper.forgetAll();
    EXPECT_EQ(rig.loopback.openHandles("a"), 1);  // the reader keeps its own
}

// A held connection is the handles its first search used, kept whether the
// keeper keeps or not, and across the notices of any change: a device plugged
// in beside the mouse, or the listing dropped, changes nothing for the
// session. Searches that are not the session's go on as usual meanwhile.
TEST(InterfaceKeeper, AHeldConnectionIsTheHandlesItsFirstSearchUsedWhateverChangesBeside) {
    for (const bool keeping : {false, true}) {
        SCOPED_TRACE(keeping ? "keeping" : "not keeping");
        Rig rig;
        rig.keeper.setKeeping(keeping);
        auto mouse = std::make_shared<Device>();
        rig.loopback.plug(entry("a"), mouse);
        rig.keeper.hold();
        EXPECT_EQ(rig.send(nullptr, true), QStringList{"a"});
        const int opens = rig.counted.opens;

        // Another vendor collection arrives, the notice drops the listing.
        auto other = std::make_shared<Device>();
        rig.loopback.plug(entry("b"), other);
        rig.keeper.forgetAll();
        EXPECT_EQ(rig.send(nullptr, true), QStringList{"a"});
        mouse->failWith = EIO;
        EXPECT_EQ(rig.send(nullptr, true), QStringList{"a"});
        mouse->failWith = 0;
        EXPECT_EQ(rig.send(nullptr, true), QStringList{"a"});
        EXPECT_FALSE(rig.keeper.connectionBroken());
        EXPECT_EQ(rig.counted.opens, opens);
        EXPECT_EQ(rig.loopback.openHandles("a"), 1);
        // Outside the session everything matching is found.
        EXPECT_EQ(rig.send(), (QStringList{"a", "b"}));
        EXPECT_EQ(other->sets, 1);
        EXPECT_EQ(mouse->sets, 5);
        rig.keeper.release();
        EXPECT_EQ(rig.send(), (QStringList{"a", "b"}));
        EXPECT_EQ(rig.loopback.openHandles("a"), keeping ? 1 : 0);
    }
}
