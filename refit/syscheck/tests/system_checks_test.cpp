/*
 * Tests the release, WOW64 and device-problem checks. The first two tests are tables of hand-built
 * MachineFacts passed to the ...Of forms, and each row's label goes into the failure message. The
 * third test reads the default facts of an EmulatedMachine and facts set on it through setFacts.
 * The last test puts emulated devices with a chosen problem, enabled state and query failure into
 * such a machine and asks DeviceHasProblem about each.
 */
#include "refit/syscheck/system_checks.h"

#include "platform/hid/loopback_backend.h"
#include "platform/setup/emulated_machine.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

namespace px {
namespace {

using setup::MachineFacts;

// One row of the release table. Its fields mirror MachineFacts, and expected is the
// WindowsVersionKind value the row must produce.
struct VersionCase {
    const char* release;
    std::uint32_t platform, major, minor;
    const char* servicePack;
    std::optional<std::uint8_t> productType;  // nullopt: the extended query fails
    std::int32_t serverR2;
    std::optional<std::uint16_t> architecture;
    std::uint8_t expected;
};

// The rows rely on 1 meaning a workstation to isWorkstation and 0 being setup::kArchitectureX86;
// the Vista and 5.2 rows only hold if both are true.
constexpr std::optional<std::uint8_t> kWorkstation = 1;
constexpr std::optional<std::uint8_t> kServer = 3;
constexpr std::optional<std::uint8_t> kQueryFails = std::nullopt;
constexpr std::optional<std::uint16_t> kX86 = 0;
constexpr std::optional<std::uint16_t> kAmd64 = 9;

// The rows walk each branch and its edges. They cover the 9x minor bounds 9/10, 89/90 and 91, a
// padded or lower-case service-pack letter, and NT minors outside the known ones. They also cover
// 5.2 and 6.x with failed product-type or architecture queries, and platform ids other than 1 and
// 2.
const VersionCase kVersionCases[] = {
    {"95", 1, 4, 0, "", kQueryFails, 0, std::nullopt, 1},
    {"95 OSR2 (B)", 1, 4, 0, " B ", kQueryFails, 0, std::nullopt, 2},
    {"95 OSR2 (C)", 1, 4, 3, "C", kQueryFails, 0, std::nullopt, 2},
    {"95, service pack in another case", 1, 4, 0, "b", kQueryFails, 0, std::nullopt, 1},
    {"98", 1, 4, 10, "", kQueryFails, 0, std::nullopt, 3},
    {"98 with C is still 98", 1, 4, 10, "C", kQueryFails, 0, std::nullopt, 3},
    {"98 SE (A)", 1, 4, 10, "A", kQueryFails, 0, std::nullopt, 4},
    {"98 SE (B)", 1, 4, 89, "B", kQueryFails, 0, std::nullopt, 4},
    {"Me", 1, 4, 90, "", kQueryFails, 0, std::nullopt, 5},
    {"9x minor above 90", 1, 4, 91, "", kQueryFails, 0, std::nullopt, 0},
    {"NT 3.1", 2, 3, 1, "", kQueryFails, 0, std::nullopt, 6},
    {"NT 3.5", 2, 3, 5, "", kQueryFails, 0, std::nullopt, 7},
    {"NT 3.51", 2, 3, 51, "", kQueryFails, 0, std::nullopt, 8},
    {"NT 3.2", 2, 3, 2, "", kQueryFails, 0, std::nullopt, 0},
    {"NT 4.0", 2, 4, 0, "Service Pack 6", kQueryFails, 0, std::nullopt, 9},
    {"NT 4, any minor", 2, 4, 7, "", kWorkstation, 0, std::nullopt, 9},
    {"2000", 2, 5, 0, "", kWorkstation, 0, kX86, 10},
    {"XP", 2, 5, 1, "Service Pack 3", kWorkstation, 0, kX86, 11},
    {"Server 2003 32-bit", 2, 5, 2, "", kServer, 0, kX86, 12},
    {"XP x64", 2, 5, 2, "Service Pack 2", kWorkstation, 0, kAmd64, 13},
    {"Server 2003 x64 (not a workstation)", 2, 5, 2, "", kServer, 0, kAmd64, 12},
    {"5.2 workstation without native information", 2, 5, 2, "", kWorkstation, 0, std::nullopt, 12},
    {"5.2 x64 whose extended query fails", 2, 5, 2, "", kQueryFails, 0, kAmd64, 12},
    {"Server 2003 R2 on x86", 2, 5, 2, "", kServer, 1, kX86, 14},
    {"Server 2003 R2 on x64, even as a workstation", 2, 5, 2, "", kWorkstation, 1, kAmd64, 14},
    {"5.3", 2, 5, 3, "", kWorkstation, 0, kX86, 0},
    {"Vista", 2, 6, 0, "", kWorkstation, 0, kAmd64, 15},
    {"Server 2008", 2, 6, 0, "", kServer, 0, kAmd64, 16},
    {"7", 2, 6, 1, "Service Pack 1", kWorkstation, 0, kAmd64, 17},
    {"Server 2008 R2", 2, 6, 1, "", kServer, 0, kAmd64, 19},
    {"6.1 whose extended query fails", 2, 6, 1, "", kQueryFails, 0, kAmd64, 19},
    {"8", 2, 6, 2, "", kWorkstation, 0, kAmd64, 18},
    {"Server 2012", 2, 6, 2, "", kServer, 0, kAmd64, 20},
    {"6.3", 2, 6, 3, "", kWorkstation, 0, kAmd64, 0},
    {"10.0", 2, 10, 0, "", kWorkstation, 0, kAmd64, 0},
    {"NT 7.0", 2, 7, 0, "", kWorkstation, 0, kAmd64, 0},
    {"platform 3", 3, 6, 1, "", kWorkstation, 0, kAmd64, 0},
    {"not Windows", 0, 0, 0, "", kQueryFails, 0, std::nullopt, 0},
};

TEST(GetWindowsVersionKind, GivesTheCodeOfEveryRelease) {
    for (const VersionCase& c : kVersionCases) {
        MachineFacts f;
        f.platformId = c.platform;
        f.majorVersion = c.major;
        f.minorVersion = c.minor;
        f.servicePack = QString::fromLatin1(c.servicePack);
        f.productType = c.productType;
        f.serverR2 = c.serverR2;
        f.nativeArchitecture = c.architecture;
        // The row label tells which row failed, since one test covers the whole table.
        EXPECT_EQ(WindowsVersionKindOf(f), c.expected) << c.release;
    }
}

// Only the first two rows pass both conditions: WOW64 reported true and a native architecture of 9
// or 6. The ARM row with 12 shows that other architectures give false even under WOW64.
TEST(IsWin64, IsTrueOnlyForAProcessUnderWow64OnA64BitSystem) {
    struct Case {
        const char* what;
        std::optional<bool> wow64;
        std::optional<std::uint16_t> architecture;
        bool expected;
    } const cases[] = {
        {"32-bit process on 64-bit Windows 7", true, 9, true},
        {"32-bit process on Itanium", true, 6, true},
        {"32-bit Windows", false, 0, false},
        {"a native 64-bit process", false, 9, false},
        {"no WOW64 query", std::nullopt, 9, false},
        {"no native system information", true, std::nullopt, false},
        {"WOW64 on an ARM architecture", true, 12, false},
    };
    for (const Case& c : cases) {
        MachineFacts f;
        f.processIsWow64 = c.wow64;
        f.nativeArchitecture = c.architecture;
        EXPECT_EQ(IsWin64Of(f), c.expected) << c.what;
    }
}

// The emulated machine's default facts must give Windows 7 and a 32-bit process on 64-bit Windows.
// Each later block changes a copy of those defaults, stores it with setFacts, which must succeed,
// and reads facts() back.
TEST(SystemChecks, ReadTheFactsOfTheEmulatedMachine) {
    hid::LoopbackBackend noMouse;
    setup::EmulatedMachine machine(testing::makeTempDir(), &noMouse);
    const MachineFacts defaults = machine.facts();
    EXPECT_EQ(WindowsVersionKindOf(defaults), kWindows7);
    EXPECT_TRUE(IsWin64Of(defaults));

    // Only the version changes. The defaults already have to be a workstation (they give Windows
    // 7) and not x86 (IsWin64Of is true), so 5.2 with them yields XP x64.
    MachineFacts xp64 = defaults;
    xp64.majorVersion = 5;
    xp64.minorVersion = 2;
    ASSERT_TRUE(machine.setFacts(xp64).ok());
    EXPECT_EQ(WindowsVersionKindOf(machine.facts()), kWindowsXpX64);

    // Either change alone would make IsWin64Of false.
    MachineFacts x86 = defaults;
    x86.nativeArchitecture = setup::kArchitectureX86;
    x86.processIsWow64 = false;
    ASSERT_TRUE(machine.setFacts(x86).ok());
    EXPECT_FALSE(IsWin64Of(machine.facts()));
}

// A disabled device with problem 0 is expected to report a problem, so the emulated status has to
// set kNodeHasProblem for disabled nodes. A node whose status query fails reads as no problem even
// when a problem is set.
TEST(DeviceHasProblem, FollowsTheNodeStatus) {
    hid::LoopbackBackend noMouse;
    setup::EmulatedMachine machine(testing::makeTempDir(), &noMouse);
    struct Case {
        const char* id;
        std::uint32_t problem;
        bool enabled;
        bool queryFails;
        bool expected;
    } const cases[] = {
        {"HID\\OK\\1", 0, true, false, false},
        {"HID\\PROBLEM\\1", 28, true, false, true},
        {"HID\\DISABLED\\1", 0, false, false, true},
        {"HID\\UNQUERYABLE\\1", 28, true, true, false},
    };
    for (const Case& c : cases) {
        setup::EmulatedDevice d;
        d.instanceId = QString::fromLatin1(c.id);
        d.hardwareIds = QStringList{QStringLiteral("HID\\VID_0000&PID_0000")};
        d.problem = c.problem;
        d.enabled = c.enabled;
        d.statusQueryFails = c.queryFails;
        // Every device must be stored, or the lookups below would only be asking about absent ids.
        ASSERT_TRUE(machine.putDevice(d).ok());
    }
    for (const Case& c : cases) EXPECT_EQ(DeviceHasProblem(machine, QString::fromLatin1(c.id)), c.expected) << c.id;
    // An id that was never stored has no status, and so no problem.
    EXPECT_FALSE(DeviceHasProblem(machine, QStringLiteral("HID\\NOT_THERE\\1")));
}

}  // namespace
}  // namespace px
