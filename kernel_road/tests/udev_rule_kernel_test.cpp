// The udev rule that scripts/install-deps.sh makes from config.ini, applied
// by the real udevd to the mouse's hidraw nodes and to those of another USB
// device (the kernel's own HID gadget on a second port, other ids). boot.sh
// puts the rule into the guest's /etc/udev/rules.d; with --no-rule it does
// not, and the nodes stay as devtmpfs makes them. Then the README's steps
// for a real mouse whose vendor collection is on interface 1:
// scripts/find-mouse.sh names its node and id, and without the rule another
// user is told the mouse is denied to him until the README's group rule
// gives him its node.
#include "core/device/ko_hid_data.h"
#include "kernel_road/kernel_mouse.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/hidraw_backend.h"
#include "platform/input/pointer_settings.h"
#include "platform/registry/registry.h"
#include "tuner/frame/main_window.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

using namespace px;
using namespace px::testing;

namespace {

// A keyboard of someone else's on the second UDC, made with the kernel's
// HID function.
class OtherDevice {
public:
    OtherDevice() {
        ok_ = mk(gadget_) && put("idVendor", "0x046d") && put("idProduct", "0xc31c") && mk(gadget_ + "/strings/0x409") &&
              put("strings/0x409/product", "Keyboard") && mk(gadget_ + "/configs/c.1") && mk(gadget_ + "/functions/hid.kbd") &&
              put("functions/hid.kbd/protocol", "1") && put("functions/hid.kbd/subclass", "1") && put("functions/hid.kbd/report_length", "8") &&
              put("functions/hid.kbd/report_desc", keyboardDescriptor()) &&
              QFile::link(gadget_ + "/functions/hid.kbd", gadget_ + "/configs/c.1/hid.kbd") && put("UDC", "dummy_udc.1");
        if (!ok_) ADD_FAILURE() << "the other device was not made";
    }
    ~OtherDevice() {
        put("UDC", "\n");
        QFile::remove(gadget_ + "/configs/c.1/hid.kbd");
        for (const char* d : {"/configs/c.1", "/functions/hid.kbd", "/strings/0x409", ""}) QDir().rmdir(gadget_ + QLatin1String(d));
    }
    bool ok() const { return ok_; }

    // Its node, once the kernel made it and udev handled it.
    static QString node() {
        for (const auto& info : hid::SysfsHidTree().enumerate())
            if (info.vendorId == 0x046d) return info.path.section(QLatin1Char('#'), 0, 0);
        return {};
    }

private:
    static QByteArray keyboardDescriptor() {
        const unsigned char d[] = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01,
                                   0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,
                                   0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};
        return QByteArray(reinterpret_cast<const char*>(d), sizeof d);
    }
    static bool mk(const QString& path) { return QDir().mkpath(path); }
    bool put(const QString& name, const QByteArray& value) const {
        QFile f(gadget_ + QLatin1Char('/') + name);
        return f.open(QIODevice::WriteOnly) && f.write(value) == value.size() && f.flush();
    }

    QString gadget_ = QStringLiteral("/sys/kernel/config/usb_gadget/other");
    bool ok_ = false;
};

// The tags udevd gave a node, from its database.
QStringList udevTags(const QString& node) {
    QFile dev(QStringLiteral("/sys/class/hidraw/") + QFileInfo(node).fileName() + QStringLiteral("/dev"));
    if (!dev.open(QIODevice::ReadOnly)) return {QStringLiteral("(no node)")};
    QFile db(QStringLiteral("/run/udev/data/c") + QString::fromLatin1(dev.readAll().trimmed()));
    if (!db.open(QIODevice::ReadOnly)) return {QStringLiteral("(not handled)")};
    QStringList tags;
    for (const QByteArray& line : db.readAll().split('\n'))
        if (line.startsWith("G:")) tags << QString::fromLatin1(line.mid(2));
    return tags;
}

bool ruleInstalled() { return qgetenv("PX_KERNEL_ROAD_RULE") == "1"; }

const QString kInstalledRule = QStringLiteral("/etc/udev/rules.d/70-px740-mouse.rules");

// The rules files udevd reads that no package of udev's own ships, as
// udevadm and dpkg tell: with any but ours, a tag on a node may be another
// package's doing.
QStringList rulesNotOfUdev() {
    QProcess test;
    test.setProcessChannelMode(QProcess::MergedChannels);
    test.start(QStringLiteral("udevadm"), {QStringLiteral("test"), QStringLiteral("--action=add"), QStringLiteral("/sys/class/mem/null")});
    if (!test.waitForFinished(120000)) return {QStringLiteral("(udevadm test did not end)")};
    QStringList read;
    static const QRegularExpression reading(QStringLiteral("^Reading rules file: (\\S+)$"), QRegularExpression::MultilineOption);
    for (auto m = reading.globalMatch(QString::fromLocal8Bit(test.readAll())); m.hasNext();) read << m.next().captured(1);
    if (read.isEmpty()) return {QStringLiteral("(udevadm test named no rules file)")};

    // dpkg lists udev's rules under /lib, udevd reads them through /usr/lib.
    QProcess owned;
    owned.start(QStringLiteral("dpkg-query"), {QStringLiteral("-L"), QStringLiteral("udev"), QStringLiteral("systemd")});
    if (!owned.waitForFinished(120000)) return {QStringLiteral("(dpkg-query did not end)")};
    QStringList ofUdev;
    for (const QByteArray& line : owned.readAllStandardOutput().split('\n'))
        if (line.contains("/udev/rules.d/") && line.endsWith(".rules")) ofUdev << QFileInfo(QString::fromLocal8Bit(line)).fileName();
    // A file of the same name in /etc or /run overrides udev's own.
    QStringList others;
    for (const QString& path : read) {
        const bool shipped = path.startsWith(QStringLiteral("/usr/lib/")) || path.startsWith(QStringLiteral("/lib/"));
        if (!shipped || !ofUdev.contains(QFileInfo(path).fileName())) others << path;
    }
    return others;
}

// A command as the user "nobody": exit code and what it printed.
std::pair<int, QString> asNobody(const QStringList& command) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command);
    if (!p.waitForFinished(60000)) return {-1, QStringLiteral("did not end")};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAll())};
}

class UdevRuleOnTheKernel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(rulesNotOfUdev().join(QLatin1Char(' ')).toStdString(), ruleInstalled() ? kInstalledRule.toStdString() : std::string())
            << "the guest's udevd reads rules that neither udev nor this project ship";
        ASSERT_TRUE(mouse.start());
        ASSERT_TRUE(other.ok());
        ASSERT_TRUE(processEventsUntil([] { return !OtherDevice::node().isEmpty() && KernelMouse::handledByUdev(OtherDevice::node()); }, 60000));
    }
    KernelMouse mouse;
    OtherDevice other;
};

}  // namespace

TEST_F(UdevRuleOnTheKernel, TheRuleOfInstallDepsTagsExactlyTheMousesNodes) {
    ASSERT_TRUE(ruleInstalled()) << "boot.sh was asked for no rule";
    QFile installed(kInstalledRule);
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(installed.readAll().contains("ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"0001\", TAG+=\"uaccess\""));

    const QStringList mouseNodes = KernelMouse::nodes();
    ASSERT_EQ(mouseNodes.size(), 2);
    for (const QString& node : mouseNodes) EXPECT_TRUE(udevTags(node).contains(QStringLiteral("uaccess"))) << node.toStdString();
    // No other node of the system: the other device's, and any other.
    for (const QString& name : QDir(QStringLiteral("/sys/class/hidraw")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString node = QStringLiteral("/dev/") + name;
        if (mouseNodes.contains(node)) continue;
        EXPECT_FALSE(udevTags(node).contains(QStringLiteral("uaccess"))) << node.toStdString();
    }
    EXPECT_FALSE(udevTags(OtherDevice::node()).contains(QStringLiteral("uaccess")));
}

TEST_F(UdevRuleOnTheKernel, WithoutTheRuleTheMouseIsListedButItsNodeIsRootsAlone) {
    ASSERT_FALSE(ruleInstalled()) << "this case runs in a boot without the rule (boot.sh --no-rule)";
    const QStringList mouseNodes = KernelMouse::nodes();
    ASSERT_EQ(mouseNodes.size(), 2);
    for (const QString& node : mouseNodes) {
        EXPECT_FALSE(udevTags(node).contains(QStringLiteral("uaccess"))) << node.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(node).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << node.toStdString();
        EXPECT_EQ(st.st_uid, 0u);
    }
    // Another user finds the mouse in sysfs, but may not open its node.
    const auto listed = asNobody({QStringLiteral("cat"), QStringLiteral("/sys/class/hidraw/") + QFileInfo(mouseNodes[0]).fileName() + QStringLiteral("/device/uevent")});
    EXPECT_EQ(listed.first, 0) << listed.second.toStdString();
    EXPECT_TRUE(listed.second.contains(QStringLiteral("HID_ID=0003:00001209:00000001"))) << listed.second.toStdString();
    const auto opened = asNobody({QStringLiteral("dd"), QStringLiteral("if=") + mouseNodes[0], QStringLiteral("count=0")});
    EXPECT_NE(opened.first, 0);
    EXPECT_TRUE(opened.second.contains(QStringLiteral("Permission denied"))) << opened.second.toStdString();
}

namespace {

const QString kInterfaceOneId = QStringLiteral("HID\\VID_1209&PID_0001&MI_01");

// A copy of scripts/find-mouse.sh and the config.ini it reads by default,
// laid out as in the checkout in a folder every user may read: the checkout
// may lie in a home folder that only its owner may enter.
class SharedFindMouse {
public:
    SharedFindMouse() : dir_(QStringLiteral("/tmp/px740-find-mouse-XXXXXX")) {
        const QString root = dir_.path();
        ok_ = dir_.isValid() && QDir().mkpath(root + QStringLiteral("/scripts")) && QDir().mkpath(root + QStringLiteral("/assets/config"));
        for (const QString& name : {QStringLiteral("/scripts/find-mouse.sh"), QStringLiteral("/assets/config/config.ini")})
            ok_ = ok_ && QFile::copy(sourceDir() + name, root + name) && QFile::setPermissions(root + name, kReadable);
        for (const QString& folder : {QString(), QStringLiteral("/scripts"), QStringLiteral("/assets"), QStringLiteral("/assets/config")})
            ok_ = ok_ && QFile::setPermissions(root + folder, kReadable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        if (!ok_) ADD_FAILURE() << "no copy of find-mouse.sh in " << root.toStdString();
    }
    QString script() const { return dir_.path() + QStringLiteral("/scripts/find-mouse.sh"); }

private:
    static constexpr QFileDevice::Permissions kReadable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QTemporaryDir dir_;
    bool ok_ = false;
};

// What scripts/find-mouse.sh prints, run by `prefix` (e.g. setpriv ... as
// another user, who runs a copy).
QString findMouse(const QStringList& args = {}, const QStringList& prefix = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    std::optional<SharedFindMouse> shared;
    if (!prefix.isEmpty()) shared.emplace();
    QStringList command = prefix;
    command << QStringLiteral("bash") << (shared ? shared->script() : sourceDir() + QStringLiteral("/scripts/find-mouse.sh")) << args;
    p.start(command.takeFirst(), command);
    if (!p.waitForFinished(120000)) return QStringLiteral("(did not end)");
    if (p.exitCode() != 0) ADD_FAILURE() << "find-mouse.sh failed: " << p.exitCode();
    return QString::fromLocal8Bit(p.readAll());
}

// The lines find-mouse.sh prints for `node`.
QString sectionOf(const QString& output, const QString& node) {
    QStringList lines;
    bool inside = false;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("/dev/")) || line.isEmpty()) inside = line.startsWith(node + QLatin1Char(' '));
        if (inside) lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// A config.ini listing `id`, in a folder every user may read.
class SharedConfig {
public:
    explicit SharedConfig(const QString& id) : dir_(QStringLiteral("/tmp/px740-config-XXXXXX")) {
        QFile ini(dir_.path() + QStringLiteral("/config.ini"));
        ok_ = dir_.isValid() && ini.open(QIODevice::WriteOnly) && ini.write("[IncludeHIDDeviceList]\nid1=" + id.toLatin1() + "\n") > 0;
        ini.close();
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(ini.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (!ok_) ADD_FAILURE() << "no config.ini in " << dir_.path().toStdString();
    }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

// This test program run again under `ids` (setpriv's options), for the
// probe below: what the programs' own code sees of the mouse as that user.
QString probeAs(const QStringList& ids, const QString& configFolder, bool startTuner) {
    QProcess p;
    QProcessEnvironment env = KernelMouse::programEnvironment();
    env.insert(QStringLiteral("PX_PROBE_CONFIG"), configFolder);
    env.insert(QStringLiteral("PX_PROBE_TUNER"), startTuner ? QStringLiteral("1") : QStringLiteral("0"));
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("setpriv"), ids + QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                                                         QStringLiteral("--gtest_also_run_disabled_tests"),
                                                         QStringLiteral("--gtest_filter=DISABLED_AsAnotherUser.*")});
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished(5000);
        return QStringLiteral("(did not end)");
    }
    return QString::fromLocal8Bit(p.readAll());
}

const QStringList kNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};

// The README's group rule (step 3 of "A real mouse"), with the ids of the
// emulated mouse in place of its example ids.
QString readmeGroupRule() {
    QFile readme(sourceDir() + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : readme.readAll().split('\n')) {
        const QString rule = QString::fromUtf8(line).trimmed();
        if (rule.startsWith(QStringLiteral("SUBSYSTEM==\"hidraw\"")) && rule.contains(QStringLiteral("GROUP=")))
            return QString(rule).replace(QStringLiteral("\"1a2b\""), QStringLiteral("\"1209\"")).replace(QStringLiteral("\"3c4d\""), QStringLiteral("\"0001\""));
    }
    return {};
}

}  // namespace

// Step 2 of "A real mouse" in the README, for a mouse with the pointer on
// interface 0 and its vendor collection on interface 1.
TEST(FindMouseOnTheKernel, MarksTheNodeOfInterfaceOneAndNamesItsMI01Id) {
    KernelMouse mouse;
    mouse.vendorInterface = 1;
    ASSERT_TRUE(mouse.start());
    const QStringList nodes = KernelMouse::nodes();
    ASSERT_EQ(nodes.size(), 2);
    const QString vendor = KernelMouse::vendorNode();
    ASSERT_EQ(vendor, nodes[1]);

    // With the shipped config.ini (the emulated mouse's ids, MI_00).
    const QString out = findMouse();
    EXPECT_EQ(out.count(QStringLiteral("<- the mouse's collection")), 1) << out.toStdString();
    const QString vendorSection = sectionOf(out, vendor);
    EXPECT_TRUE(vendorSection.contains(QStringLiteral("collection 1: usage page 0xFFA0, usage 0x0001  <- the mouse's collection"))) << out.toStdString();
    EXPECT_TRUE(vendorSection.contains(QStringLiteral("    HID\\VID_1209&PID_0001&REV_0100&MI_01\n    HID\\VID_1209&PID_0001&MI_01\n"))) << out.toStdString();
    EXPECT_TRUE(vendorSection.contains(QStringLiteral("listed in config.ini: no"))) << out.toStdString();
    EXPECT_TRUE(vendorSection.contains(QStringLiteral("you may open it: yes"))) << out.toStdString();
    const QString pointerSection = sectionOf(out, nodes[0]);
    EXPECT_TRUE(pointerSection.contains(QStringLiteral("usage page 0x0001, usage 0x0002\n"))) << out.toStdString();
    EXPECT_TRUE(pointerSection.contains(QStringLiteral("listed in config.ini: HID\\VID_1209&PID_0001&MI_00"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("The mouse's collection is on ") + vendor +
                             QStringLiteral(". In config.ini, under [IncludeHIDDeviceList]:\n    id1=") + kInterfaceOneId + QLatin1Char('\n')))
        << out.toStdString();

    // Run again with the id it named listed.
    const SharedConfig config(kInterfaceOneId);
    const QString again = findMouse({config.folder() + QStringLiteral("/config.ini")});
    EXPECT_TRUE(sectionOf(again, vendor).contains(QStringLiteral("listed in config.ini: ") + kInterfaceOneId)) << again.toStdString();
    EXPECT_TRUE(sectionOf(again, nodes[0]).contains(QStringLiteral("listed in config.ini: no"))) << again.toStdString();
}

// Step 3: without the rule the nodes are root's; another user is told the
// mouse is there but denied to him, never that there is none, until the
// README's group rule gives the group the node and the user joins it.
TEST(FindMouseOnTheKernel, WithoutTheRuleAnotherUserIsDeniedTheMouseUntilTheReadmesGroupRule) {
    ASSERT_FALSE(ruleInstalled()) << "this case runs in a boot without the rule (boot.sh --no-rule)";
    KernelMouse mouse;
    mouse.vendorInterface = 1;
    ASSERT_TRUE(mouse.start());
    const QString vendor = KernelMouse::vendorNode();
    ASSERT_EQ(vendor, KernelMouse::nodes().value(1));
    const SharedConfig config(kInterfaceOneId);

    const QString denied = probeAs(kNobody, config.folder(), true);
    EXPECT_TRUE(denied.contains(QStringLiteral("probe access=Denied\n"))) << denied.toStdString();
    EXPECT_TRUE(denied.contains(QStringLiteral("probe dialog=Mouse Access Denied!\n"))) << denied.toStdString();
    EXPECT_FALSE(denied.contains(QStringLiteral("No Device Found!"))) << denied.toStdString();
    const QString seen = findMouse({}, QStringList{QStringLiteral("setpriv")} + kNobody + QStringList{QStringLiteral("--")});
    EXPECT_TRUE(sectionOf(seen, vendor).contains(QStringLiteral("you may open it: no (root:root, mode 600)"))) << seen.toStdString();

    // The rule, as the README gives it, and the mouse plugged in again.
    const QString rule = readmeGroupRule();
    ASSERT_TRUE(rule.contains(QStringLiteral("ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"0001\""))) << rule.toStdString();
    const QRegularExpressionMatch group = QRegularExpression(QStringLiteral("GROUP=\"([^\"]+)\"")).match(rule);
    ASSERT_TRUE(group.hasMatch());
    const struct group* g = ::getgrnam(group.captured(1).toLocal8Bit().constData());
    ASSERT_TRUE(g) << "no group " << group.captured(1).toStdString();
    const gid_t gid = g->gr_gid;
    {
        QFile file(QStringLiteral("/etc/udev/rules.d/71-px740-mouse-group.rules"));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("/etc/udev/rules.d")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rule.toUtf8() + "\n");
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("control"), QStringLiteral("--timeout=120"), QStringLiteral("--reload")}), 0);
    mouse.unplug();
    mouse.plug();
    const QString node = KernelMouse::vendorNode();
    struct stat st {};
    EXPECT_TRUE(processEventsUntil([&] { return ::stat(QFile::encodeName(node).constData(), &st) == 0 && st.st_gid == gid; }, 30000));
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(st.st_mode & 07777, 0660u);

    // The same user in that group opens the node, and the feature reports
    // go through: the read command for 4 bytes at 0, and its answer.
    const QStringList member{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--groups=") + QString::number(gid)};
    const QString allowed = probeAs(member, config.folder(), false);
    EXPECT_TRUE(allowed.contains(QStringLiteral("probe access=Found\n"))) << allowed.toStdString();
    const QString dump = mouse.control(QStringLiteral("dump 0 4"));
    ASSERT_TRUE(dump.startsWith(QStringLiteral("ok ")));
    EXPECT_TRUE(allowed.contains(QStringLiteral("probe exchange=0 0 0203000004") + QStringLiteral("00fafa") + dump.mid(3))) << allowed.toStdString();
    const QString seenNow = findMouse({}, QStringList{QStringLiteral("setpriv")} + member + QStringList{QStringLiteral("--")});
    EXPECT_TRUE(sectionOf(seenNow, node).contains(QStringLiteral("you may open it: yes"))) << seenNow.toStdString();
}

// Run by the case above as another user (never on its own): prints what
// TkoHIDData and Tuner's start make of the mouse of PX_PROBE_CONFIG's
// config.ini.
TEST(DISABLED_AsAnotherUser, TheMouseAsTheProgramsSeeIt) {
    const QString config = qEnvironmentVariable("PX_PROBE_CONFIG");
    ASSERT_FALSE(config.isEmpty());
    hid::HidrawBackend backend;
    TkoHIDData hid(backend, TkoHIDData::readIncludeList(config + QStringLiteral("/config.ini")));
    auto request = std::make_unique<THIDDataParam>();
    request->UsageAndPage = {1, 0xFFA0};
    const TkoHIDData::TDeviceAccess access = hid.CheckDeviceAccess(*request);
    std::printf("probe access=%s\n", access == TkoHIDData::TDeviceAccess::Found ? "Found"
                                     : access == TkoHIDData::TDeviceAccess::Denied ? "Denied"
                                                                                   : "Missing");
    if (access == TkoHIDData::TDeviceAccess::Found) {
        const std::uint8_t read[] = {2, 3, 0, 0, 4, 0, 0xFA, 0xFA};
        std::copy(std::begin(read), std::end(read), request->Data.bytes.begin());
        request->Data.DATASIZE = 16;
        const int set = hid.HidFindAndSetFeatureReport(*request);
        std::fill(request->Data.bytes.begin(), request->Data.bytes.begin() + 16, 0);
        request->Data.bytes[0] = 2;
        const int get = hid.HidFindAndGetFeatureReport(*request);
        std::printf("probe exchange=%d %d %s\n", set, get,
                    QByteArray(reinterpret_cast<const char*>(request->Data.bytes.data()), 12).toHex().constData());
    }
    if (qEnvironmentVariable("PX_PROBE_TUNER") == QStringLiteral("1")) {
        input::PointerSettings pointer(makeTempDir(QStringLiteral("pointer")) + QStringLiteral("/state"), nullptr);
        TunerEnvironment env;
        env.programFolder = config;
        env.data = TDM::Environment{registry::makeMemoryBackend(), makeTempDir(QStringLiteral("documents")), programDir()};
        env.hidBackend = &backend;
        env.makeNotifier = [] { return std::make_unique<devnotify::ManualNotifier>(); };
        env.pointerSettings = &pointer;
        env.terminate = [] {};
        TDM dm(env.data);
        DialogStandIn dialog;
        TPX740CfgMain window(dm, env);
        std::printf("probe started=%d\n", window.FormCreate() ? 1 : 0);
        for (const auto& shown : dialog.shown) std::printf("probe dialog=%s\n", shown.title.toUtf8().constData());
    }
    std::fflush(stdout);
}
