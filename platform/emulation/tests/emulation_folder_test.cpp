#include "platform/emulation/emulation_folder.h"

#include "emulator/process/emulator_process.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/devnotify/emulated_notifier.h"
#include "platform/driver/driver_channel.h"
#include "platform/driver/emulated_channel.h"
#include "platform/hid/emulated_backend.h"
#include "platform/hid/emulator_wire.h"
#include "platform/hid/hid.h"
#include "platform/registry/registry.h"
#include "platform/setup/emulated_machine.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <functional>

using namespace px;
using px::testing::makeTempDir;

namespace {

void chmodOf(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Sets PX740_EMULATION for one scope.
class EmulationVariable {
public:
    explicit EmulationVariable(const QString& folder) : saved_(qgetenv(emulation::kVariable)) {
        qputenv(emulation::kVariable, QFile::encodeName(folder));
    }
    ~EmulationVariable() {
        if (saved_.isNull()) qunsetenv(emulation::kVariable);
        else qputenv(emulation::kVariable, saved_);
    }

private:
    QByteArray saved_;
};

}  // namespace

TEST(EmulationFolder, OnlyAFolderOfTheUsersAloneWithoutLinksIsTrusted) {
    struct Case {
        const char* what;
        std::function<void(const QString& folder, const QString& elsewhere)> prepare;
        bool trusted;
    };
    const Case cases[] = {
        {"a fresh folder of the user's", [](const QString& f, const QString&) { chmodOf(f, 0700); }, true},
        {"one others may read", [](const QString& f, const QString&) {
             chmodOf(f, 0755);
             writeFile(f + "/machine/devices.json", "{}");
             chmodOf(f + "/machine/devices.json", 0644);
         }, true},
        {"one anyone can write", [](const QString& f, const QString&) { chmodOf(f, 0777); }, false},
        {"one its group can write", [](const QString& f, const QString&) { chmodOf(f, 0770); }, false},
        {"machine/ swapped for a link", [](const QString& f, const QString& e) { ASSERT_TRUE(QFile::link(e, f + "/machine")); }, false},
        {"a machine file swapped for a link", [](const QString& f, const QString& e) {
             QDir().mkpath(f + "/machine");
             ASSERT_TRUE(QFile::link(e + "/victim", f + "/machine/devices.json"));
         }, false},
        {"a socket swapped for a link", [](const QString& f, const QString& e) { ASSERT_TRUE(QFile::link(e + "/victim", f + "/hid.sock")); }, false},
        {"a registry folder its group can write", [](const QString& f, const QString&) {
             QDir().mkpath(f + "/registry/software");
             chmodOf(f + "/registry/software", 0770);
         }, false},
        {"a machine file anyone can write", [](const QString& f, const QString&) {
             writeFile(f + "/machine/facts.json", "{}");
             chmodOf(f + "/machine/facts.json", 0666);
         }, false},
        {"another user's folder", [](const QString& f, const QString&) {
             // Only root can give a folder away; others see the same refusal
             // for a folder anyone can write.
             if (::getuid() == 0) ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 65534, 65534), 0);
             else chmodOf(f, 0777);
         }, false},
        {"another user's file inside", [](const QString& f, const QString&) {
             writeFile(f + "/machine/services.json", "{}");
             if (::getuid() == 0) ASSERT_EQ(::chown(QFile::encodeName(f + "/machine/services.json").constData(), 65534, 65534), 0);
             else chmodOf(f + "/machine/services.json", 0622);
         }, false},
        {"a plain file in the folder's place", [](const QString& f, const QString&) {
             QDir(f).removeRecursively();
             writeFile(f, "not a folder");
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = makeTempDir(QStringLiteral("emulation"));
        const QString elsewhere = makeTempDir(QStringLiteral("elsewhere"));
        writeFile(elsewhere + "/victim", "mine");
        c.prepare(folder, elsewhere);
        const QString problem = emulation::folderProblem(folder);
        EXPECT_EQ(problem.isEmpty(), c.trusted) << problem.toStdString();
        const EmulationVariable variable(folder);
        const auto selected = emulation::selection();
        EXPECT_EQ(selected.trusted(), c.trusted);
        EXPECT_EQ(selected.refused(), !c.trusted);
        EXPECT_EQ(selected.problem, problem);
    }

    // The folder itself a link to a good one: refused, it names the link.
    const QString good = makeTempDir(QStringLiteral("good"));
    const QString link = makeTempDir(QStringLiteral("links")) + "/emulation";
    ASSERT_TRUE(QFile::link(good, link));
    EXPECT_TRUE(emulation::folderProblem(link).contains(link)) << emulation::folderProblem(link).toStdString();

    // A folder not there yet is made for the user alone.
    const QString later = makeTempDir(QStringLiteral("later")) + "/emulation";
    const EmulationVariable variable(later);
    EXPECT_TRUE(emulation::selection().trusted());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(later).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    const EmulationVariable off(QString{});
    EXPECT_EQ(emulation::selection().state, emulation::Selection::State::Off);
}

// A folder served by an emulator but reached through a link (as another
// user's folder would be): every emulated backend keeps out of it and the
// programs run as without a mouse.
TEST(EmulationFolder, EveryBackendOfARefusedFolderRunsAsWithoutAMouse) {
    px::testing::EmulatorProcess served;
    ASSERT_TRUE(served.start());
    const QString link = makeTempDir(QStringLiteral("links")) + "/emulation";
    ASSERT_TRUE(QFile::link(served.folder(), link));

    struct Case {
        const char* what;
        QString folder;
        bool mouse;
    };
    for (const Case& c : {Case{"the folder itself", served.folder(), true}, Case{"a link to it", link, false}}) {
        SCOPED_TRACE(c.what);
        const EmulationVariable variable(c.folder);
        EXPECT_EQ(hid::backendForEnvironment()->enumerate().empty(), !c.mouse);
        std::uint8_t buffer[8] = {};
        EXPECT_EQ(driver::channelForEnvironment()->deviceIoControl(QStringLiteral("velmar00001"), 0x80002004, buffer) == 0, c.mouse);
        EXPECT_EQ(dynamic_cast<setup::EmulatedMachine*>(setup::machineForEnvironment().get()) != nullptr, c.mouse);
        EXPECT_EQ(registry::defaultMachineRoot().startsWith(c.folder), c.mouse);
        const auto notifier = devnotify::createSystemNotifier(nullptr);
        EXPECT_EQ(dynamic_cast<devnotify::ManualNotifier*>(notifier.get()) == nullptr, c.mouse);
    }
}

// The folder passed its check when the program started; then another user,
// who can write its parent, swapped it for a folder of theirs served by
// their own emulator. Every connection to its sockets finds that the peer is
// not this user's, and the program runs as without a mouse: no interface
// listed, no driver, no notification socket, and the reason kept and said.
TEST(EmulationPeers, AnEmulatorOfAnotherUserIsNoMouseEvenInAFolderCheckedBefore) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the emulator runs as a test user";
    uid_t other = 61000;
    while (other < 62000 && ::getpwuid(other) != nullptr) ++other;
    // Outside the sandbox, which the test user cannot enter, and with a
    // copy of the emulator: the build folder may lie in a home folder that
    // only its owner may enter.
    QByteArray base = QFile::encodeName(QDir::tempPath() + QStringLiteral("/px740-peer-XXXXXX"));
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    struct Cleanup {
        QString root;
        ~Cleanup() { QDir(root).removeRecursively(); }
    } cleanup{QFile::decodeName(base)};
    chmodOf(QFile::decodeName(base), 0755);
    const QString folder = QFile::decodeName(base) + QStringLiteral("/emulation");
    ASSERT_TRUE(QDir().mkdir(folder));
    chmodOf(folder, 0700);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), other, other), 0);

    const QString program = QFile::decodeName(base) + QStringLiteral("/px740-emulator");
    ASSERT_TRUE(QFile::copy(px::testing::programDir() + QStringLiteral("/px740-emulator"), program));
    chmodOf(program, 0755);

    px::testing::EmulatorProcess served(folder);
    served.setProgram(program);
    served.process().setChildProcessModifier([other] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(other, other, other) != 0 || ::setresuid(other, other, other) != 0) ::_exit(127);
    });
    ASSERT_TRUE(served.start());

    // The backends as a program made them after its one look at the folder.
    EXPECT_TRUE(hid::EmulatedBackend(folder).enumerate().empty());
    int error = 0;
    EXPECT_FALSE(hid::EmulatedBackend(folder).open(hid::wire::interfacePath(0), &error));
    EXPECT_EQ(error, EACCES);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(driver::EmulatedChannel(folder).deviceIoControl(QStringLiteral("velmar00001"), 0x80002004, buffer), driver::kErrorNotReady);
    const devnotify::EmulatedNotifier notifier(folder);
    EXPECT_FALSE(notifier.isConnected());
    EXPECT_EQ(hid::wire::connectTo(hid::wire::socketPath(folder, hid::wire::kControlSocket), &error), -1);
    EXPECT_EQ(error, EACCES);
    EXPECT_TRUE(emulation::lastPeerProblem().contains(folder)) << emulation::lastPeerProblem().toStdString();
    EXPECT_TRUE(emulation::lastPeerProblem().contains(QStringLiteral("another user")));
}
