/*
 * Serves the emulated mouse as a real USB device through a Linux configfs gadget with one
 * FunctionFS function per interface. start builds the gadget folders, then for each interface
 * mounts FunctionFS, writes the descriptors to ep0, opens the interrupt endpoint ep1 and starts a
 * writer thread for it. controlFds exposes the ep0 descriptors, and handleControl reads their
 * events: setup requests are answered through the get, admitSet and set callbacks, while enable,
 * disable and unbind events switch the interface's enabled flag. sendInput queues reports and
 * streamMovement sets a repeating one, both drained by that interface's writer thread. The
 * destructor unbinds, stops and joins the writers with SIGUSR1, then unmounts and removes
 * everything.
 */
#include "emulator/server/usb_front.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace px::emulator {

namespace {

// The gadget always lives at kGadgetRoot/px740, so one machine holds at most one such gadget;
// start treats an existing one as left over or as belonging to another emulator.
const QString kGadgetRoot = QStringLiteral("/sys/kernel/config/usb_gadget");
const QString kGadgetName = QStringLiteral("px740");

// The FunctionFS wire (linux/usb/functionfs.h), little-endian throughout.
constexpr std::uint32_t kDescriptorsMagicV2 = 3;
constexpr std::uint32_t kStringsMagic = 2;
constexpr std::uint32_t kHasFullSpeed = 1;
constexpr std::uint32_t kHasHighSpeed = 2;
// The first 8 bytes of an event are the setup packet that answerSetup reads as setup[0..7]; byte 8
// is the event type.
constexpr std::size_t kEventSize = 12;  // struct usb_functionfs_event
enum EventType : std::uint8_t { Bind = 0, Unbind = 1, Enable = 2, Disable = 3, Setup = 4 };

// The requests of a HID interface (USB 2.0 ch. 9, HID 1.11 ch. 7).
constexpr std::uint8_t kDirIn = 0x80;
// bmRequestType: bit 7 gives the direction, and bits 5 and 6 give the type (standard or class).
constexpr std::uint8_t kTypeMask = 0x60, kTypeStandard = 0x00, kTypeClass = 0x20;
constexpr std::uint8_t kGetDescriptor = 6;
constexpr std::uint8_t kGetReport = 1, kGetIdle = 2, kGetProtocol = 3, kSetReport = 9, kSetIdle = 10, kSetProtocol = 11;
constexpr std::uint8_t kHidDescriptorType = 0x21, kReportDescriptorType = 0x22;
// GET_REPORT and SET_REPORT requests with a wLength above this (4160) or of zero are stalled.
constexpr std::size_t kMaxControlLength = 4096 + 64;
// How often a streaming pointer sends its movement.
constexpr auto kMovementPeriod = std::chrono::milliseconds(10);
// Reports the host has not taken yet, per interface; older ones are lost.
constexpr std::size_t kQueuedReports = 32;

// For example, 0x0111 is appended as 0x11 then 0x01.
void appendLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The interface's HID descriptor: HID 1.11, one report descriptor.
std::vector<std::uint8_t> hidDescriptor(std::size_t reportDescriptorLength) {
    // bLength 9 and type 0x21; the static_assert checks that the fields below add up to those 9
    // bytes.
    std::vector<std::uint8_t> d{9, kHidDescriptorType};
    appendLe16(d, 0x0111);
    d.push_back(0);  // country
    d.push_back(1);  // one class descriptor
    d.push_back(kReportDescriptorType);
    // The report descriptor length is cut to 16 bits, as wDescriptorLength holds.
    appendLe16(d, static_cast<std::uint16_t>(reportDescriptorLength));
    static_assert(9 == 2 + 2 + 1 + 1 + 1 + 2);
    return d;
}

// The descriptors FunctionFS takes for one interface: the interface, its
// HID descriptor and its interrupt IN endpoint, at full and high speed.
std::vector<std::uint8_t> functionDescriptors(const EmulatedInterface& itf) {
    std::vector<std::uint8_t> speed;
    const auto forSpeed = [&](std::uint8_t interval) {
        // The same interface number 0 is written for every function; the number the host sees
        // comes from the order in which start links the functions.
        std::vector<std::uint8_t> d = {9, 4, 0, 0, 1, 3, 0, 0, 0};  // interface: one endpoint, HID, no boot protocol
        const auto hid = hidDescriptor(itf.descriptor.size());
        d.insert(d.end(), hid.begin(), hid.end());
        // Address 0x81 is the endpoint FunctionFS exposes as ep1, the file start opens for writing
        // reports; its maximum packet is 64 bytes.
        d.insert(d.end(), {7, 5, 0x81, 3});  // endpoint 1 IN, interrupt
        appendLe16(d, 64);
        d.push_back(interval);
        return d;
    };
    const auto fs = forSpeed(1);  // every frame (1 ms)
    const auto hs = forSpeed(4);  // 2^(4-1) microframes (1 ms)
    std::vector<std::uint8_t> out;
    appendLe32(out, kDescriptorsMagicV2);
    // A placeholder for the total length, patched once both speeds are appended.
    appendLe32(out, 0);  // length, below
    appendLe32(out, kHasFullSpeed | kHasHighSpeed);
    // The full-speed and high-speed descriptor counts: interface, HID and endpoint, three each.
    appendLe32(out, 3);
    appendLe32(out, 3);
    out.insert(out.end(), fs.begin(), fs.end());
    out.insert(out.end(), hs.begin(), hs.end());
    const auto length = static_cast<std::uint32_t>(out.size());
    // Writes the total length little-endian into bytes 4 to 7; a 40-byte total, for example,
    // becomes 28 00 00 00.
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return out;
}

// Four 32-bit words, hence the length of 16: magic, length, no strings and no languages.
std::vector<std::uint8_t> noStrings() {
    std::vector<std::uint8_t> out;
    appendLe32(out, kStringsMagic);
    appendLe32(out, 16);
    appendLe32(out, 0);  // strings
    appendLe32(out, 0);  // languages
    return out;
}

// A null error is allowed (removeGadget passes one); success needs the whole text written and
// flushed.
bool writeFile(const QString& path, const QByteArray& text, QString* error) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.flush()) return true;
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
    return false;
}

// An existing folder counts as success; unlike writeFile, error must not be null.
bool makeDir(const QString& path, QString* error) {
    if (QDir(path).exists() || QDir().mkdir(path)) return true;
    *error = QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

// Does nothing so that SIGUSR1 only interrupts a blocked write in a writer thread instead of
// ending the process.
void interruptHandler(int) {}

}  // namespace

// Shared by the caller's thread and the writer threads; each Function's mutex guards its queue,
// movement and enabled.
struct UsbFront::State {
    struct Function {
        EmulatedInterface itf;
        QString mountPoint;
        // Both stay -1 until opened, and the destructor closes only the ones that are not.
        int ep0 = -1;
        int ep1 = -1;
        bool mounted = false;
        std::thread writer;
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::vector<std::uint8_t>> queue;
        // Empty means not streaming; otherwise it is resent every period while the queue is empty.
        std::vector<std::uint8_t> movement;
        bool enabled = false;
    };

    EmulatedIdentity identity;
    UsbFrontCallbacks callbacks;
    QString gadget = kGadgetRoot + QLatin1Char('/') + kGadgetName;
    QString udc;
    bool made = false;
    std::atomic<bool> stopping{false};
    // Held by pointer so each Function keeps its address while the vector grows: its writer thread
    // keeps a reference to it.
    std::vector<std::unique_ptr<Function>> functions;

    // The instance name after "ffs." is the device name start mounts FunctionFS with, so both use
    // the same index i.
    QString functionDir(std::size_t i) const { return gadget + QStringLiteral("/functions/ffs.px740_%1").arg(i); }
    QString configLink(std::size_t i) const { return gadget + QStringLiteral("/configs/c.1/ffs.px740_%1").arg(i); }

    // The gadget's configfs folders, innermost first; also what an emulator
    // that was killed left behind.
    void removeGadget() {
        // The gadget is unbound before its configuration is taken apart.
        writeFile(gadget + QStringLiteral("/UDC"), "\n", nullptr);
        const QString config = gadget + QStringLiteral("/configs/c.1");
        for (const QString& link : QDir(config).entryList({QStringLiteral("ffs.*")}, QDir::AllEntries | QDir::System)) QFile::remove(config + QLatin1Char('/') + link);
        QDir().rmdir(config + QStringLiteral("/strings/0x409"));
        QDir().rmdir(config);
        // Detaches every FunctionFS mount whose device starts with px740_, including those of a
        // killed emulator whose mount points carried another process id, and removes their
        // folders.
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        if (mounts.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : mounts.readAll().split('\n')) {
                const QList<QByteArray> w = line.split(' ');
                if (w.size() > 2 && w[2] == "functionfs" && w[0].startsWith("px740_")) {
                    ::umount2(w[1].constData(), MNT_DETACH);
                    QDir().rmdir(QFile::decodeName(w[1]));
                }
            }
        }
        const QString functionsDir = gadget + QStringLiteral("/functions");
        // The function folders go only after their links and mounts are gone.
        for (const QString& f : QDir(functionsDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) QDir().rmdir(functionsDir + QLatin1Char('/') + f);
        QDir().rmdir(gadget + QStringLiteral("/strings/0x409"));
        QDir().rmdir(gadget);
    }

    // Looks up by the interface number from the identity, not by index; null when there is none,
    // which its callers ignore.
    Function* byNumber(std::uint8_t number) {
        for (auto& f : functions)
            if (f->itf.number == number) return f.get();
        return nullptr;
    }

    // The interrupt IN endpoint: queued reports first, else the movement of
    // a streaming pointer. A write waits until the host polls; unplugging
    // ends it with an error and the report is lost, as on a real bus.
    void writeLoop(Function& f) {
        while (!stopping) {
            std::vector<std::uint8_t> report;
            {
                std::unique_lock lock(f.m);
                // Taken before the wait, so a movement set during the wait is first sent on the
                // next turn.
                const bool streaming = !f.movement.empty();
                // Wakes early for stopping or a queued report while enabled; otherwise the
                // time-out paces streaming to one movement report per 10 ms plus the time the
                // write takes.
                f.cv.wait_for(lock, kMovementPeriod, [&] { return stopping || (f.enabled && !f.queue.empty()); });
                if (stopping) return;
                // While disabled nothing is sent; handleControl cleared the queue when disabling.
                if (!f.enabled) continue;
                if (!f.queue.empty()) {
                    report = std::move(f.queue.front());
                    f.queue.pop_front();
                } else if (streaming) {
                    report = f.movement;
                } else {
                    continue;
                }
            }
            // Written outside the lock so sendInput is not held up while the host has not polled.
            // EINTR, such as the destructor's SIGUSR1, and ESHUTDOWN go straight back to the loop;
            // other errors back off for one period.
            if (::write(f.ep1, report.data(), report.size()) < 0 && errno != EINTR && errno != ESHUTDOWN) {
                // The endpoint is not there while the device is unbound:
                // wait for the host to enable it again.
                std::unique_lock lock(f.m);
                f.cv.wait_for(lock, kMovementPeriod, [&] { return stopping.load(); });
            }
        }
    }

    // A zero-length transfer against the direction of the data stage: with in set, the host
    // expected data, so a read stalls.
    void stall(int fd, bool in) {
        // FunctionFS stalls ep0 when the data stage goes the wrong way.
        std::uint8_t none = 0;
        if (in) {
            if (::read(fd, &none, 0) < 0) {
            }
        } else if (::write(fd, &none, 0) < 0) {
        }
    }

    void answerSetup(Function& f, const std::uint8_t* setup) {
        const std::uint8_t requestType = setup[0];
        const std::uint8_t request = setup[1];
        // wValue, little-endian: its high byte is the descriptor or report type and its low byte
        // the index or report id; length is wLength.
        const std::uint16_t value = static_cast<std::uint16_t>(setup[2] | (setup[3] << 8));
        const std::uint16_t length = static_cast<std::uint16_t>(setup[6] | (setup[7] << 8));
        const bool in = requestType & kDirIn;
        const std::uint8_t type = requestType & kTypeMask;
        const int fd = f.ep0;

        if (in) {
            std::vector<std::uint8_t> answer;
            if (type == kTypeStandard && request == kGetDescriptor && (value >> 8) == kReportDescriptorType) {
                answer = f.itf.descriptor;
            } else if (type == kTypeStandard && request == kGetDescriptor && (value >> 8) == kHidDescriptorType) {
                answer = hidDescriptor(f.itf.descriptor.size());
            } else if (type == kTypeClass && request == kGetReport && length > 0 && length <= kMaxControlLength) {
                // A buffer of wLength bytes with the report id first; the get callback gets the
                // interface number and report type and fills it, and a missing callback or a
                // nonzero return stalls.
                answer.assign(length, 0);
                answer[0] = static_cast<std::uint8_t>(value);
                if (!callbacks.get || callbacks.get(f.itf.number, static_cast<std::uint8_t>(value >> 8), answer) != 0) {
                    stall(fd, true);
                    return;
                }
            } else if (type == kTypeClass && (request == kGetIdle || request == kGetProtocol)) {
                // GET_PROTOCOL answers 1 and GET_IDLE 0.
                answer = {request == kGetProtocol ? std::uint8_t{1} : std::uint8_t{0}};  // report protocol, no idle rate
            } else {
                stall(fd, true);
                return;
            }
            // Trimmed to wLength: a host asking for 9 bytes of a longer report descriptor gets its
            // first 9.
            answer.resize(std::min<std::size_t>(answer.size(), length));
            if (::write(fd, answer.data(), answer.size()) < 0) {
                // The host gave up on the request (a time-out or an unplug).
            }
            return;
        }

        // admitSet is asked before the data stage is read, so a refusal can still stall; a short
        // read shrinks the data passed to set.
        if (type == kTypeClass && request == kSetReport && length > 0 && length <= kMaxControlLength) {
            const auto reportType = static_cast<std::uint8_t>(value >> 8);
            const auto id = static_cast<std::uint8_t>(value);
            if (!callbacks.admitSet || callbacks.admitSet(f.itf.number, reportType, id, length) != 0) {
                stall(fd, false);
                return;
            }
            std::vector<std::uint8_t> data(length);
            const ssize_t n = ::read(fd, data.data(), data.size());
            // The host gave up on the request; nothing reaches the set callback.
            if (n < 0) return;
            data.resize(static_cast<std::size_t>(n));
            if (callbacks.set) callbacks.set(f.itf.number, reportType, data);
            return;
        }
        // A zero-length read completes the status stage; the idle rate and protocol asked for are
        // not kept.
        if (type == kTypeClass && (request == kSetIdle || request == kSetProtocol) && length == 0) {
            std::uint8_t none = 0;
            if (::read(fd, &none, 0) < 0) {
            }
            return;
        }
        // Any other host-to-device request is stalled.
        stall(fd, false);
    }
};

UsbFront::UsbFront(EmulatedIdentity identity, UsbFrontCallbacks callbacks) : s_(std::make_unique<State>()) {
    s_->identity = std::move(identity);
    s_->callbacks = std::move(callbacks);
}

// Unbinds first, then wakes each writer, signals it out of a blocked write and joins it; the
// endpoint files are closed only after every join so no writer uses a closed descriptor.
UsbFront::~UsbFront() {
    State& s = *s_;
    if (s.made) unbind(nullptr);
    s.stopping = true;
    for (auto& f : s.functions) {
        {
            std::lock_guard lock(f->m);
            f->cv.notify_all();
        }
        // A writer waiting for the host is woken by a signal.
        if (f->writer.joinable()) {
            pthread_kill(f->writer.native_handle(), SIGUSR1);
            f->writer.join();
        }
    }
    for (auto& f : s.functions) {
        if (f->ep1 >= 0) ::close(f->ep1);
        if (f->ep0 >= 0) ::close(f->ep0);
        if (f->mounted) ::umount2(QFile::encodeName(f->mountPoint).constData(), MNT_DETACH);
        QDir().rmdir(f->mountPoint);
    }
    if (s.made) s.removeGadget();
}

bool UsbFront::start(const QString& udc, bool plugged, QString* error) {
    State& s = *s_;
    // The handler is installed for the whole process.
    struct sigaction sa {};
    sa.sa_handler = interruptHandler;  // no SA_RESTART: a blocked write returns
    sigaction(SIGUSR1, &sa, nullptr);

    s.udc = udc;
    if (s.udc.isEmpty()) {
        // With no UDC named, the first in name order is used.
        const QStringList udcs = QDir(QStringLiteral("/sys/class/udc")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        if (udcs.isEmpty()) {
            *error = QStringLiteral("no USB device controller (load dummy_hcd)");
            return false;
        }
        s.udc = udcs.first();
    }
    if (!QDir(kGadgetRoot).exists()) {
        *error = QStringLiteral("%1 is missing (load libcomposite, mount configfs)").arg(kGadgetRoot);
        return false;
    }
    // One mouse at a time: a gadget left by an emulator that was killed
    // goes (its FunctionFS files died with it).
    if (QDir(s.gadget).exists()) s.removeGadget();
    // Still there after removal (for example in use): refused.
    if (QDir(s.gadget).exists()) {
        *error = QStringLiteral("another emulator serves the gadget %1").arg(s.gadget);
        return false;
    }
    if (!makeDir(s.gadget, error)) return false;
    // Set as soon as the folder exists, so the destructor cleans up a start that fails later.
    s.made = true;
    // Four hex digits after 0x: 0x1a becomes "0x001a".
    const auto hex = [](unsigned v) { return QByteArray("0x") + QByteArray::number(v, 16).rightJustified(4, '0'); };
    if (!writeFile(s.gadget + QStringLiteral("/idVendor"), hex(s.identity.vendorId), error) ||
        !writeFile(s.gadget + QStringLiteral("/idProduct"), hex(s.identity.productId), error) ||
        !writeFile(s.gadget + QStringLiteral("/bcdDevice"), hex(s.identity.revision), error) ||
        !writeFile(s.gadget + QStringLiteral("/bcdUSB"), "0x0200", error) || !makeDir(s.gadget + QStringLiteral("/strings/0x409"), error) ||
        !writeFile(s.gadget + QStringLiteral("/strings/0x409/manufacturer"), "Emulated", error) ||
        !writeFile(s.gadget + QStringLiteral("/strings/0x409/product"), "Gaming Mouse", error) ||
        !writeFile(s.gadget + QStringLiteral("/strings/0x409/serialnumber"), "0001", error) ||
        !makeDir(s.gadget + QStringLiteral("/configs/c.1"), error) ||
        !writeFile(s.gadget + QStringLiteral("/configs/c.1/MaxPower"), "100", error) ||
        !makeDir(s.gadget + QStringLiteral("/configs/c.1/strings/0x409"), error) ||
        !writeFile(s.gadget + QStringLiteral("/configs/c.1/strings/0x409/configuration"), "mouse", error))
        return false;

    // One FunctionFS function per interface, linked in the order of their
    // numbers: the composite layer numbers interfaces as they are linked.
    std::vector<EmulatedInterface> interfaces = s.identity.interfaces;
    std::sort(interfaces.begin(), interfaces.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    // Mount points carry the process id so two processes do not share one in the temporary folder.
    const QString base = QDir::tempPath() + QStringLiteral("/px740-ffs-%1").arg(::getpid());
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        auto f = std::make_unique<State::Function>();
        f->itf = interfaces[i];
        f->mountPoint = base + QStringLiteral("-%1").arg(i);
        // Pushed before any step can fail, so the destructor also unmounts and removes a
        // half-set-up function.
        State::Function& fn = *f;
        s.functions.push_back(std::move(f));
        if (!makeDir(s.functionDir(i), error)) return false;
        if (::symlink(QFile::encodeName(s.functionDir(i)).constData(), QFile::encodeName(s.configLink(i)).constData()) < 0) {
            *error = QStringLiteral("cannot link %1: %2").arg(s.configLink(i), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (!QDir().mkpath(fn.mountPoint)) {
            *error = QStringLiteral("cannot make %1").arg(fn.mountPoint);
            return false;
        }
        const QByteArray device = QStringLiteral("px740_%1").arg(i).toLatin1();
        if (::mount(device.constData(), QFile::encodeName(fn.mountPoint).constData(), "functionfs", 0, nullptr) < 0) {
            *error = QStringLiteral("cannot mount FunctionFS %1: %2").arg(QString::fromLatin1(device), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        fn.mounted = true;
        // FunctionFS creates ep1 only after the descriptors and then the strings are written to
        // ep0, so ep1 is opened afterwards.
        fn.ep0 = ::open(QFile::encodeName(fn.mountPoint + QStringLiteral("/ep0")).constData(), O_RDWR | O_CLOEXEC);
        const auto descriptors = functionDescriptors(fn.itf);
        const auto strings = noStrings();
        if (fn.ep0 < 0 || ::write(fn.ep0, descriptors.data(), descriptors.size()) != static_cast<ssize_t>(descriptors.size()) ||
            ::write(fn.ep0, strings.data(), strings.size()) != static_cast<ssize_t>(strings.size())) {
            *error = QStringLiteral("FunctionFS refused the descriptors of interface %1: %2").arg(fn.itf.number).arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        fn.ep1 = ::open(QFile::encodeName(fn.mountPoint + QStringLiteral("/ep1")).constData(), O_RDWR | O_CLOEXEC);
        if (fn.ep1 < 0) {
            *error = QStringLiteral("no interrupt endpoint for interface %1: %2").arg(fn.itf.number).arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // The references stay valid: the Function is heap-allocated and the destructor joins the
        // thread before State goes.
        fn.writer = std::thread([&s, &fn] { s.writeLoop(fn); });
    }
    // Unplugged, the gadget is ready but left unbound until bind.
    return !plugged || bind(error);
}

std::vector<int> UsbFront::controlFds() const {
    std::vector<int> fds;
    for (const auto& f : s_->functions)
        if (f->ep0 >= 0) fds.push_back(f->ep0);
    return fds;
}

void UsbFront::handleControl(int fd) {
    State& s = *s_;
    State::Function* f = nullptr;
    for (auto& fn : s.functions)
        if (fn->ep0 == fd) f = fn.get();
    if (!f) return;
    // Up to four events per read; a trailing partial event is not handled.
    std::uint8_t events[kEventSize * 4];
    const ssize_t n = ::read(fd, events, sizeof events);
    if (n <= 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(kEventSize) <= n; at += kEventSize) {
        const std::uint8_t* ev = events + at;
        const std::uint8_t type = ev[8];
        if (type == Setup) {
            s.answerSetup(*f, ev);
        } else if (type == Enable || type == Disable || type == Unbind) {
            std::lock_guard lock(f->m);
            f->enabled = type == Enable;
            if (!f->enabled) f->queue.clear();
            f->cv.notify_all();
        }
    }
}

// Reports for an unknown or disabled interface are dropped; a full queue loses its oldest report.
void UsbFront::sendInput(std::uint8_t number, std::span<const std::uint8_t> report) {
    State::Function* f = s_->byNumber(number);
    if (!f) return;
    std::lock_guard lock(f->m);
    if (!f->enabled) return;
    if (f->queue.size() >= kQueuedReports) f->queue.pop_front();
    f->queue.emplace_back(report.begin(), report.end());
    f->cv.notify_all();
}

// An empty report stops streaming; enabled is not checked, so the movement stays set across a
// disable.
void UsbFront::streamMovement(std::uint8_t number, std::vector<std::uint8_t> report) {
    State::Function* f = s_->byNumber(number);
    if (!f) return;
    std::lock_guard lock(f->m);
    f->movement = std::move(report);
    f->cv.notify_all();
}

// Writing the UDC name attaches the gadget to the controller; unbind writes a newline to detach
// it.
bool UsbFront::bind(QString* error) { return writeFile(s_->gadget + QStringLiteral("/UDC"), s_->udc.toLatin1(), error); }

bool UsbFront::unbind(QString* error) { return writeFile(s_->gadget + QStringLiteral("/UDC"), "\n", error); }

// Any vendorInterface other than 1 counts as 0; the pointer collection takes the other number, so
// the two are always 0 and 1.
EmulatedIdentity usbIdentity(std::uint8_t vendorInterface) {
    EmulatedIdentity id;
    const std::uint8_t vendor = vendorInterface == 1 ? 1 : 0;
    id.interfaces.push_back({vendor, vendorCollectionDescriptor(), true});
    id.interfaces.push_back({static_cast<std::uint8_t>(1 - vendor), mouseCollectionDescriptor(), false});
    return id;
}

}  // namespace px::emulator
