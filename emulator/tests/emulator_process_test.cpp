/*
 * Runs px740-emulator in a sandbox folder and drives it two ways. EmulatedBackend enumerates and
 * opens its HID collections and exchanges feature reports. The control socket takes text commands
 * that plug, unplug, inject faults, send mouse input and dump memory. Helpers build feature
 * reports of the length their id demands, write memory blocks as the host does, and read memory
 * back as hex. Checks cover the listing, the emulator.log record, fault commands, memory kept
 * across restarts, and refusing folders that are not safe to serve.
 */
#include "emulator/process/emulator_process.h"

#include "emulator/log_line.h"
#include "platform/hid/emulated_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace px::emulator;
using px::testing::EmulatorProcess;
using px::testing::readWithin;
using px::hid::EmulatedBackend;
using px::hid::ReadStatus;

namespace {

// The vector is sized by featureReportLength(id) and zero-filled, and head lands from byte 1. The
// head must fit in that length minus one.
std::vector<std::uint8_t> featureReport(std::uint8_t id, std::vector<std::uint8_t> head) {
    std::vector<std::uint8_t> r(featureReportLength(id), 0);
    r[0] = id;
    std::copy(head.begin(), head.end(), r.begin() + 1);
    return r;
}

// Writes `data` at `address` through a handle, as the host's block write does.
int writeBlock(px::hid::HidHandle& h, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    // The length is cut to 16 bits, as is the address.
    const auto n = static_cast<std::uint16_t>(data.size());
    // Byte 1 is 2, bytes 2-3 hold the address low byte first, bytes 4-5 hold the length, and 0xFA
    // 0xFA follows. For address 69 and one byte this gives {id, 2, 69, 0, 1, 0, 0xFA, 0xFA, data}.
    // The report id depends on the block length.
    auto r = featureReport(featureReportIdFor(n), {2, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                                   static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0xFA, 0xFA});
    // The data starts at byte 8, right after the header.
    std::copy(data.begin(), data.end(), r.begin() + 8);
    // Returns setFeature's result: 0 on success, or an errno such as EPIPE, EIO or ENODEV in these
    // tests.
    return h.setFeature(r);
}

// Sends "dump address length" and strips the "ok " prefix, leaving two hex digits per byte. A bad
// answer is recorded as a failure, but something is still returned.
QByteArray hexDump(const EmulatorProcess& e, int address, int length) {
    const QString answer = e.control(QStringLiteral("dump %1 %2").arg(address).arg(length));
    EXPECT_TRUE(answer.startsWith("ok ")) << answer.toStdString();
    return answer.mid(3).toLatin1();
}

}  // namespace

TEST(EmulatorProcess, PlugAndUnplugChangeTheListing) {
    EmulatorProcess e;
    // With --unplugged nothing is listed until "plug" is sent.
    ASSERT_TRUE(e.start({"--unplugged"}));
    EmulatedBackend backend(e.folder());
    EXPECT_TRUE(backend.enumerate().empty());
    ASSERT_EQ(e.control("plug"), "ok");
    const auto list = backend.enumerate();
    ASSERT_EQ(list.size(), 1u);
    // The three hardware ids run from most to least specific.
    EXPECT_EQ(list[0].hardwareIds,
              (QStringList{"HID\\VID_1209&PID_0001&REV_0100&MI_00", "HID\\VID_1209&PID_0001&MI_00", "HID\\VID_1209&PID_0001"}));
    EXPECT_EQ(list[0].usagePage, 0xFFA0);
    EXPECT_EQ(list[0].usage, 1);
    EXPECT_EQ(list[0].featureReportLength, 4096);
    EXPECT_EQ(list[0].inputReportLength, 8);
    ASSERT_EQ(e.control("unplug"), "ok");
    EXPECT_TRUE(backend.enumerate().empty());
    int error = 0;
    // A path taken while plugged no longer opens after unplug. The open returns null and sets the
    // error to ENODEV.
    EXPECT_EQ(backend.open(list[0].path, &error), nullptr);
    EXPECT_EQ(error, ENODEV);
}

// In both layouts the mouse collection comes first and the vendor collection second. In
// "mouse+vendor" they share interface 0, so the vendor ids gain Col02. In "mouse,vendor" the
// vendor has its own interface 1 and only two ids.
TEST(EmulatorProcess, LayoutsGiveCollectionIds) {
    const struct {
        const char* layout;
        QStringList firstIds;  // of the vendor collection
        std::size_t entries;
    } cases[] = {
        {"mouse+vendor", {"HID\\VID_1209&PID_0001&REV_0100&MI_00&Col02", "HID\\VID_1209&PID_0001&MI_00&Col02", "HID\\VID_1209&PID_0001"}, 2},
        {"mouse,vendor", {"HID\\VID_1209&PID_0001&REV_0100&MI_01", "HID\\VID_1209&PID_0001&MI_01"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        EmulatorProcess e;
        ASSERT_TRUE(e.start({"--layout", c.layout}));
        const auto list = EmulatedBackend(e.folder()).enumerate();
        ASSERT_EQ(list.size(), c.entries);
        // The mouse collection is page 1, usage 2, and has no feature reports.
        EXPECT_EQ(list[0].usagePage, 0x0001);
        EXPECT_EQ(list[0].usage, 2);
        EXPECT_EQ(list[0].featureReportLength, 0);
        EXPECT_EQ(list[1].hardwareIds, c.firstIds);
        EXPECT_EQ(list[1].featureReportLength, 4096);
        // Feature reports reach the mouse only through its vendor collection.
        auto mouse = EmulatedBackend(e.folder()).open(list[0].path, nullptr);
        auto vendor = EmulatedBackend(e.folder()).open(list[1].path, nullptr);
        ASSERT_TRUE(mouse && vendor);
        EXPECT_EQ(writeBlock(*vendor, 69, {0x21}), 0);
        // A write through the mouse is refused with EPIPE only where it has its own interface; the
        // combined layout is not probed this way.
        if (std::string(c.layout) == "mouse,vendor") {
            EXPECT_EQ(writeBlock(*mouse, 69, {0x22}), EPIPE);
        }
        // Byte 69 holds the vendor write, so the mouse's 0x22 did not land.
        EXPECT_EQ(hexDump(e, 69, 1), "21");
    }
}

TEST(EmulatorProcess, FeatureRoundTripIsLogged) {
    EmulatorProcess e;
    ASSERT_TRUE(e.start());
    EmulatedBackend backend(e.folder());
    const auto list = backend.enumerate();
    ASSERT_EQ(list.size(), 1u);
    auto h = backend.open(list[0].path, nullptr);
    ASSERT_TRUE(h);
    // These 14 bytes fit a 64-byte report, as the first log line shows.
    const std::vector<std::uint8_t> table = {4, 1, 1, 1, 1, 1, 2, 2, 1, 4, 4, 1, 8, 8};
    ASSERT_EQ(writeBlock(*h, 72, table), 0);
    // Command 3 asks for 32 bytes from address 72. The answer is fetched as report 3, with 3 in
    // byte 1 and the data from byte 8.
    ASSERT_EQ(h->setFeature(featureReport(2, {3, 72, 0, 32, 0, 0xFA, 0xFA})), 0);
    auto answer = featureReport(3, {});
    ASSERT_EQ(h->getFeature(answer), 0);
    EXPECT_EQ(answer[1], 3);
    EXPECT_EQ(std::vector<std::uint8_t>(answer.begin() + 8, answer.begin() + 8 + 14), table);
    // A report of the wrong length is refused and leaves the memory alone.
    auto wrong = featureReport(2, {2, 69, 0, 1, 0, 0xFA, 0xFA});
    // Report 2 is cut to 20 bytes, which the emulator refuses.
    wrong.resize(20);
    EXPECT_EQ(h->setFeature(wrong), EPIPE);

    const auto log = readLog(e.folder() + "/emulator.log");
    // The four log lines are the block write, the read request, the answer going out, and the
    // refused report; each is checked in order below.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].toDevice);
    EXPECT_EQ(log[0].reportId, 3);
    EXPECT_EQ(log[0].bytes.size(), 64u);
    EXPECT_EQ(log[1].reportId, 2);
    EXPECT_FALSE(log[2].toDevice);
    EXPECT_EQ(log[2].bytes, answer);
    EXPECT_EQ(log[3].outcome, Outcome::Refused);
    // Log times never decrease.
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_GE(log[i].timeUs, log[i - 1].timeUs);
    // Every request went through one handle, so all lines carry the same client number.
    EXPECT_EQ(log[0].client, log[3].client);
}

TEST(EmulatorProcess, MouseActionsReachEveryOpenHandle) {
    EmulatorProcess e;
    ASSERT_TRUE(e.start());
    EmulatedBackend backend(e.folder());
    // Two handles on the same path each receive every input report.
    const QString path = backend.enumerate().at(0).path;
    auto h1 = backend.open(path, nullptr);
    auto h2 = backend.open(path, nullptr);
    ASSERT_TRUE(h1 && h2);
    ASSERT_EQ(writeBlock(*h1, 72, {3, 0, 1, 1, 1, 0, 0, 0, 1, 4, 4}), 0);  // levels 0 and 2 enabled, current 0

    const struct {
        const char* command;
        std::vector<std::uint8_t> report;
    } actions[] = {
        {"press 3", {7, 0x08, 0, 0, 0, 0, 0, 0}},
        {"press 21", {7, 0x08, 0, 0x20, 0, 0, 0, 0}},
        {"release 3", {7, 0, 0, 0x20, 0, 0, 0, 0}},
        {"cpi", {8, 2, 2, 0, 0, 0, 0, 0}},
        {"cpi", {8, 2, 0, 0, 0, 0, 0, 0}},
        {"mode", {8, 1, 1, 0, 0, 0, 0, 0}},
        {"mode", {8, 1, 0, 0, 0, 0, 0, 0}},
        {"input 0801020304050607", {8, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& a : actions) {
        SCOPED_TRACE(a.command);
        const QString answer = e.control(a.command);
        ASSERT_TRUE(answer.startsWith("ok ")) << answer.toStdString();
        // The count in the answer is the number of open handles that got the report.
        EXPECT_TRUE(answer.endsWith("sent to 2")) << answer.toStdString();
        for (auto* h : {h1.get(), h2.get()}) {
            std::vector<std::uint8_t> buf(8, 0);
            const auto r = readWithin(*h, buf);
            ASSERT_EQ(r.status, ReadStatus::Report);
            EXPECT_EQ(buf, a.report);
        }
    }
    // Byte 64 follows the mode, which the two "mode" presses brought back to 0.
    EXPECT_EQ(hexDump(e, 64, 1), "00");
    // Button 24 is out of range and gets an error answer.
    EXPECT_EQ(e.control("press 24").left(6), "error ");
    // Both handles' input reports are in the log, one line each.
    int inputLines = 0;
    for (const auto& l : readLog(e.folder() + "/emulator.log")) inputLines += l.input ? 1 : 0;
    // Eight actions reaching two handles give 16 input lines.
    EXPECT_EQ(inputLines, 16);
}

TEST(EmulatorProcess, UnplugEndsReadsAndRequests) {
    EmulatorProcess e;
    ASSERT_TRUE(e.start());
    EmulatedBackend backend(e.folder());
    auto h = backend.open(backend.enumerate().at(0).path, nullptr);
    ASSERT_TRUE(h);
    ASSERT_EQ(e.control("unplug"), "ok");
    std::vector<std::uint8_t> buf(8, 0);
    // A read waiting on an unplugged mouse ends as Disconnected, and readWithin's deadline would
    // catch one that never ends.
    EXPECT_EQ(readWithin(*h, buf).status, ReadStatus::Disconnected);
    EXPECT_EQ(h->setFeature(featureReport(2, {6, 0, 0})), ENODEV);
    // Mouse actions are refused while unplugged.
    EXPECT_EQ(e.control("cpi"), "error unplugged");
}

TEST(EmulatorProcess, FailAndGarbleTheNextRequests) {
    EmulatorProcess e;
    ASSERT_TRUE(e.start());
    EmulatedBackend backend(e.folder());
    auto h = backend.open(backend.enumerate().at(0).path, nullptr);
    ASSERT_TRUE(h);
    // "fail 1" makes only the next request fail with EIO; the one after it works.
    ASSERT_EQ(e.control("fail 1"), "ok");
    EXPECT_EQ(writeBlock(*h, 69, {5}), EIO);
    EXPECT_EQ(writeBlock(*h, 69, {5}), 0);
    // "garble 1" spoils the next answer: the byte 5 read from 69 comes back inverted, as 0xFA.
    ASSERT_EQ(e.control("garble 1"), "ok");
    ASSERT_EQ(h->setFeature(featureReport(2, {3, 69, 0, 1, 0, 0xFA, 0xFA})), 0);
    auto answer = featureReport(2, {});
    ASSERT_EQ(h->getFeature(answer), 0);
    EXPECT_EQ(answer[8], static_cast<std::uint8_t>(~5));
    const auto log = readLog(e.folder() + "/emulator.log");
    // The log holds the failed write, the good write, the read request and the answer. The first
    // is marked Failed and the last Garbled.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].outcome, Outcome::Failed);
    EXPECT_EQ(log[3].outcome, Outcome::Garbled);
}

// "replug N": the N-th request from now meets the mouse unplugged and
// plugged back at once. It reaches nothing, its handle goes, the session the
// mouse held is lost with its power, and a new handle finds the mouse again.
TEST(EmulatorProcess, ReplugAtAChosenRequest) {
    EmulatorProcess e;
    ASSERT_TRUE(e.start());
    // A negative count is refused with this message.
    EXPECT_EQ(e.control("replug -1"), "error the request must be 0 (none) or more");
    EmulatedBackend backend(e.folder());
    auto h = backend.open(backend.enumerate().at(0).path, nullptr);
    ASSERT_TRUE(h);
    const QString rates = e.control("dump 69 1");
    // Byte 69 must not already hold 05, otherwise the lost write below could not be told from a
    // delivered one.
    ASSERT_NE(rates, "ok 05");
    // Request 1 opens the session and request 2, the block write, meets the replug.
    ASSERT_EQ(e.control("replug 2"), "ok");
    ASSERT_EQ(h->setFeature(featureReport(2, {6, 0, 0})), 0);  // a session opens
    EXPECT_TRUE(e.control("status").contains("session=1"));
    // The write is lost, returns ENODEV, and marks the handle as gone.
    EXPECT_EQ(writeBlock(*h, 69, {5}), ENODEV);
    EXPECT_TRUE(h->isGone());
    // The replug cleared the session that command 6 opened.
    EXPECT_TRUE(e.control("status").contains("plugged=1 session=0 extra-closes=0"));
    EXPECT_EQ(e.control("dump 69 1"), rates);  // the lost write did not reach the memory
    // A fresh enumerate and open find the mouse again and writes go through.
    auto again = backend.open(backend.enumerate().at(0).path, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(writeBlock(*again, 69, {5}), 0);
    EXPECT_EQ(e.control("dump 69 1"), "ok 05");
    // Once only; 0 takes back one that is due.
    EXPECT_EQ(writeBlock(*again, 69, {6}), 0);
    ASSERT_EQ(e.control("replug 1"), "ok");
    ASSERT_EQ(e.control("replug 0"), "ok");
    // "replug 0" cancelled the pending one, so this write lands.
    EXPECT_EQ(writeBlock(*again, 69, {7}), 0);
    EXPECT_EQ(e.control("dump 69 1"), "ok 07");
}

TEST(EmulatorProcess, MemorySurvivesARestartAndSigtermEndsCleanly) {
    const QString folder = px::testing::makeTempDir("emulator");
    {
        EmulatorProcess e(folder);
        ASSERT_TRUE(e.start());
        EmulatedBackend backend(folder);
        auto h = backend.open(backend.enumerate().at(0).path, nullptr);
        ASSERT_TRUE(h);
        // Six bytes go to 2177 and one "mode" press sets byte 64 to 1; both are checked after the
        // restart.
        ASSERT_EQ(writeBlock(*h, 2177, {1, 2, 3, 4, 5, 6}), 0);
        ASSERT_TRUE(e.control("mode").startsWith("ok"));
        // A second emulator on the same folder is turned away.
        EmulatorProcess second(folder);
        // A second emulator on the same folder does not reach "ready" and ends by itself.
        EXPECT_FALSE(second.start());
        // It has already ended, so terminate returns its exit code, 1.
        EXPECT_EQ(second.terminate(), 1);
        // After SIGTERM the first emulator exits 0 and removes its sockets.
        EXPECT_EQ(e.terminate(), 0);
        EXPECT_FALSE(QFile::exists(folder + "/hid.sock"));
        EXPECT_FALSE(QFile::exists(folder + "/control.sock"));
    }
    EmulatorProcess again(folder);
    ASSERT_TRUE(again.start());
    EXPECT_EQ(hexDump(again, 2177, 6), "010203040506");
    EXPECT_EQ(hexDump(again, 64, 1), "01");
}

TEST(EmulatorProcess, UnreadableMemoryIsKeptAsideAndTheMouseStartsAfresh) {
    const QString folder = px::testing::makeTempDir("emulator");
    QFile f(folder + "/memory.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A five-byte memory file cannot be read as memory.
    f.write("short");
    f.close();
    EmulatorProcess e(folder);
    ASSERT_TRUE(e.start());
    // Memory starts fresh (byte 64 is 0), and the unreadable file is moved to memory.bin.bad with
    // its contents intact.
    EXPECT_EQ(hexDump(e, 64, 1), "00");
    QFile aside(folder + "/memory.bin.bad");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "short");
}

TEST(EmulatorProcess, ControlFromTheCommandLine) {
    EmulatorProcess e;
    ASSERT_TRUE(e.start());
    QProcess ctl;
    // "--control folder command" sends one command and prints the answer; it exits 0 on "ok" and 1
    // on an unknown command.
    ctl.start(px::testing::programDir() + "/px740-emulator", {"--control", e.folder(), "status"});
    ASSERT_TRUE(ctl.waitForFinished(10000));
    EXPECT_EQ(ctl.exitCode(), 0);
    EXPECT_TRUE(ctl.readAllStandardOutput().startsWith("ok plugged=1 session=0"));
    ctl.start(px::testing::programDir() + "/px740-emulator", {"--control", e.folder(), "nonsense"});
    ASSERT_TRUE(ctl.waitForFinished(10000));
    EXPECT_EQ(ctl.exitCode(), 1);
}

TEST(EmulatorProcess, RefusesAFolderOthersCanWriteAndFollowsNoPlantedLink) {
    struct Case {
        const char* what;
        std::function<void(const QString& folder, const QString& elsewhere)> prepare;
    };
    const Case cases[] = {
        {"a folder anyone can write", [](const QString& folder, const QString&) { ::chmod(QFile::encodeName(folder).constData(), 0777); }},
        {"a folder its group can write", [](const QString& folder, const QString&) { ::chmod(QFile::encodeName(folder).constData(), 0770); }},
        {"another user's folder",
         [](const QString& folder, const QString&) {
             // Only root can chown; otherwise the folder is made world-writable instead.
             if (::getuid() == 0) ::chown(QFile::encodeName(folder).constData(), 65534, 65534);
             else ::chmod(QFile::encodeName(folder).constData(), 0777);  // refused as well, for the same reason
         }},
        {"a planted log link", [](const QString& folder, const QString& elsewhere) { QFile::link(elsewhere + "/victim", folder + "/emulator.log"); }},
        {"a planted lock link", [](const QString& folder, const QString& elsewhere) { QFile::link(elsewhere + "/victim", folder + "/emulator.lock"); }},
    };
    // In each case the emulator must exit 1 with a message on stderr, and the file outside the
    // folder must stay "mine".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = px::testing::makeTempDir("emulator");
        const QString elsewhere = px::testing::makeTempDir("elsewhere");
        QFile victim(elsewhere + "/victim");
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("mine");
        victim.close();
        c.prepare(folder, elsewhere);
        QProcess emulator;
        emulator.start(px::testing::programDir() + "/px740-emulator", {folder});
        // Finishing within 10 s shows the emulator refused the folder rather than serving it.
        ASSERT_TRUE(emulator.waitForFinished(10000)) << "it served the folder";
        EXPECT_EQ(emulator.exitCode(), 1);
        EXPECT_FALSE(emulator.readAllStandardError().isEmpty());
        ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
        EXPECT_EQ(victim.readAll(), "mine");
        victim.close();
        if (emulator.state() != QProcess::NotRunning) emulator.kill();
    }
    // A link in place of the memory is not read, and the next save replaces it.
    const QString folder = px::testing::makeTempDir("emulator");
    const QString elsewhere = px::testing::makeTempDir("elsewhere");
    QFile secret(elsewhere + "/secret");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    // If the memory were read through the link, byte 64 would dump as "11".
    secret.write(QByteArray(4608, '\x11'));
    secret.close();
    ASSERT_TRUE(QFile::link(elsewhere + "/secret", folder + "/memory.bin"));
    EmulatorProcess e(folder);
    ASSERT_TRUE(e.start());
    EXPECT_NE(hexDump(e, 64, 1), "11");
}

TEST(EmulatorProcess, ARefusedSecondEmulatorLeavesTheFirstServing) {
    EmulatorProcess first;
    ASSERT_TRUE(first.start());
    ASSERT_EQ(first.control("status").left(2), "ok");
    struct stat before[3] {};
    const char* const sockets[] = {"hid.sock", "notify.sock", "control.sock"};
    // lstat does not follow links, so the inode numbers record the sockets themselves.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(::lstat(QFile::encodeName(first.folder() + "/" + sockets[i]).constData(), &before[i]), 0);

    QProcess second;
    second.start(px::testing::programDir() + "/px740-emulator", {first.folder()});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    // The refused second emulator exits 1 and names the reason on stderr.
    EXPECT_TRUE(second.readAllStandardError().contains("another emulator serves"));

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sockets[i]);
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(first.folder() + "/" + sockets[i]).constData(), &after), 0);
        // An unchanged inode shows the second emulator neither removed nor recreated the first
        // one's sockets.
        EXPECT_EQ(after.st_ino, before[i].st_ino);
    }
    EXPECT_TRUE(first.control("status").startsWith("ok plugged=1"));
    EXPECT_EQ(EmulatedBackend(first.folder()).enumerate().size(), 1u);
    // "quit" ends the first emulator through the control socket.
    EXPECT_EQ(first.control("quit").left(2), "ok");
}
