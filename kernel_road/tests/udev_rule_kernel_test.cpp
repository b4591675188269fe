// The udev rule that scripts/install-deps.sh makes from config.ini, applied
// by the real udevd to the mouse's hidraw nodes and to those of another USB
// device (the kernel's own HID gadget on a second port, other ids). boot.sh
// puts the rule into the guest's /etc/udev/rules.d; with --no-rule it does
// not, and the nodes stay as devtmpfs makes them.
#include "kernel_road/kernel_mouse.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <sys/stat.h>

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
    QFile installed(QStringLiteral("/etc/udev/rules.d/70-px740-mouse.rules"));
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
