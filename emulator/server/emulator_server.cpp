/*
 * Runs the emulated mouse's server. A single poll loop serves three listening sockets (HID
 * requests, arrival and removal notices, text control commands), every accepted client, the end
 * signals and, with USB, the USB front's control descriptors. The filter driver runs on its own
 * thread. HID and USB feature requests go to the DeviceModel, each report is appended to the log,
 * and changed memory is saved atomically to the folder once traffic pauses. start must succeed
 * before run. The folder's lock decides whether memory may be saved, and the destructor saves
 * before giving the lock up.
 */
#include "emulator/server/emulator_server.h"

#include "emulator/server/driver_endpoint.h"
#include "emulator/log_line.h"
#include "emulator/server/usb_front.h"
#include "platform/hid/emulator_wire.h"
#include "platform/registry/atomic_file.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace px::emulator {

namespace wire = hid::wire;

namespace {

const QString kMemoryFile = QStringLiteral("memory.bin");
const QString kLogFile = QStringLiteral("emulator.log");
const QString kLockFile = QStringLiteral("emulator.lock");
// How long the traffic must pause before changed memory is saved.
constexpr int kSaveDelayMs = 100;

// Wall-clock microseconds since 1970, as the log's time field wants; tv_sec 2 with tv_nsec 3500
// gives 2000003.
std::int64_t nowMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Lower-case hex with no separators, the form used in the log and in control answers.
QString hexOf(std::span<const std::uint8_t> bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())).toHex());
}

// Returns a listening descriptor, or -1 with the reason in error. The descriptor is non-blocking
// so acceptOn can take every waiting connection and stop at EAGAIN.
int listenOn(const QString& path, QString* error) {
    const QByteArray native = path.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(native.size()) >= sizeof addr.sun_path) {
        *error = QStringLiteral("the folder's path is too long for a socket: %1").arg(path);
        return -1;
    }
    std::memcpy(addr.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    ::unlink(native.constData());  // left over from an emulator that was killed
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(fd, 16) < 0) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) close(fd);
        return -1;
    }
    // Only the owner may connect.
    chmod(native.constData(), 0600);
    return fd;
}

}  // namespace

struct EmulatorServer::State {
    // A Hid client that opens an interface becomes a Handle; Notify clients only receive notices;
    // Control clients send text commands.
    enum class Kind { Hid, Handle, Notify, Control };
    struct Client {
        int fd = -1;
        int id = 0;
        Kind kind = Kind::Hid;
        // Meaningful only for a Handle: the interface its reports belong to.
        std::uint8_t interfaceNumber = 0;
    };

    ServerOptions options;
    EmulatedIdentity identity;
    DeviceModel model;
    bool plugged = true;
    // The request, counted from 1 for the next one, as which the mouse is
    // unplugged and plugged back at once; 0: none.
    int replugAt = 0;
    bool quit = false;
    int lockFd = -1;
    int signalFd = -1;
    int hidFd = -1;
    int notifyFd = -1;
    int controlFd = -1;
    int logFd = -1;
    // Client ids start at 1; the USB front's requests are logged as client 0.
    int nextClientId = 1;
    // The socket files this emulator bound, by their inode: on its way out
    // it removes only those, never what another emulator serves.
    std::vector<std::pair<QByteArray, ino_t>> boundSockets;
    // Set once the folder's lock is held: only then is its memory ours to save.
    bool holdsFolder = false;
    std::vector<Client> clients;
    std::unique_ptr<DriverEndpoint> driver;
    std::unique_ptr<UsbFront> usb;

    QString file(const QString& name) const { return options.folder + QLatin1Char('/') + name; }

    // Null when no interface of the identity carries that number.
    const EmulatedInterface* findInterface(std::uint8_t number) const {
        for (const auto& itf : identity.interfaces)
            if (itf.number == number) return &itf;
        return nullptr;
    }

    // Builds a LogLine stamped with the current time and appends its text to emulator.log; with no
    // log open, nothing is recorded.
    void log(int client, bool toDevice, bool input, std::uint8_t id, Outcome outcome, std::span<const std::uint8_t> bytes) {
        if (logFd < 0) return;
        LogLine l;
        l.timeUs = nowMicroseconds();
        l.client = client;
        l.toDevice = toDevice;
        l.input = input;
        l.reportId = id;
        l.outcome = outcome;
        l.bytes.assign(bytes.begin(), bytes.end());
        const QByteArray text = formatLogLine(l).toLatin1() + '\n';
        // One write per line (O_APPEND), so a reader never sees half a line.
        if (::write(logFd, text.constData(), static_cast<std::size_t>(text.size())) < 0) {
            // A full disk costs log lines, not the emulation.
        }
    }

    // Saving waits for a pause in the traffic: an Apply writes a score of
    // blocks in a row, and one save after them is enough.
    bool unsaved = false;
    // The model's call sits left of ||, so it runs every time, even when unsaved is already set.
    void noteChanges() { unsaved = model.takeMemoryChanged() || unsaved; }

    void persistMemory() {
        // Without the folder's lock, as after a start that found another emulator serving the
        // folder, nothing is written over that emulator's memory.
        if (!holdsFolder) return;
        noteChanges();
        if (!unsaved) return;
        // unsaved is cleared before the write, so a failed save is reported once and tried again
        // only after the memory changes again.
        unsaved = false;
        const auto status = files::writeFileAtomically(file(kMemoryFile), model.memory());
        if (!status.ok()) fprintf(stderr, "px740-emulator: memory not saved: %s\n", qPrintable(status.message));
    }

    void loadMemory() {
        std::vector<std::uint8_t> bytes;
        struct stat st {};
        // lstat, not stat, so a symbolic link named memory.bin is seen as a link and never
        // followed.
        if (::lstat(QFile::encodeName(file(kMemoryFile)).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // A link is not the mouse's memory: it is replaced on the next save.
            fprintf(stderr, "px740-emulator: %s is a link; starting with factory memory\n", qPrintable(file(kMemoryFile)));
            model = DeviceModel(factoryMemory());
            return;
        }
        const auto status = files::readWholeFile(file(kMemoryFile), bytes, kMemorySize + 1);
        if (status.code == files::FileStatus::Code::NotFound) {
            model = DeviceModel(factoryMemory());
            return;
        }
        // Only a readable file of exactly kMemorySize bytes is loaded; anything else except a
        // missing file is moved aside below.
        if (status.ok() && bytes.size() == kMemorySize) {
            Memory m{};
            std::copy(bytes.begin(), bytes.end(), m.begin());
            model = DeviceModel(m);
            return;
        }
        // Keep the unreadable file for inspection; the mouse starts afresh.
        const QString aside = file(kMemoryFile + QStringLiteral(".bad"));
        // QFile::rename does not replace an existing file, so an earlier .bad copy is removed
        // first.
        QFile::remove(aside);
        QFile::rename(file(kMemoryFile), aside);
        fprintf(stderr, "px740-emulator: %s is not a memory image; kept as %s, starting with factory memory\n",
                qPrintable(file(kMemoryFile)), qPrintable(aside));
        model = DeviceModel(factoryMemory());
    }

    // One wire record: the interface's derived HID ids followed by its report descriptor.
    std::vector<std::uint8_t> recordOf(const EmulatedInterface& itf) const {
        std::vector<std::uint8_t> out;
        wire::appendRecord(out, {hidIdentity(identity, itf), itf.descriptor});
        return out;
    }

    // Replies may not block the emulator: a client that does not take its
    // answers is dropped.
    void reply(Client& c, const std::vector<std::uint8_t>& msg) {
        // A short or failed non-blocking send drops the client, so one slow reader cannot stall
        // the loop.
        if (send(c.fd, msg.data(), msg.size(), MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(msg.size())) drop(c);
    }

    // fd -1 marks the client for removal; run erases such clients only after its pass, keeping
    // poll entries and clients lined up.
    void drop(Client& c) {
        if (c.fd >= 0) close(c.fd);
        c.fd = -1;
    }

    // One message per interface, the type byte followed by its record, so with two interfaces each
    // Notify client gets two messages.
    void notifyAll(std::uint8_t type) {
        for (const auto& itf : identity.interfaces) {
            std::vector<std::uint8_t> msg{type};
            const auto rec = recordOf(itf);
            msg.insert(msg.end(), rec.begin(), rec.end());
            for (auto& c : clients)
                if (c.fd >= 0 && c.kind == Kind::Notify) reply(c, msg);
        }
    }

    // Sends an input report to every open handle of the vendor interface.
    // Returns the number of handles it reached.
    int sendInput(std::span<const std::uint8_t> report) {
        // USB handles get the report too, but they are not counted in the returned number.
        if (usb) {
            for (const auto& itf : identity.interfaces)
                if (itf.hasVendorCollection) usb->sendInput(itf.number, report);
        }
        std::vector<std::uint8_t> msg{wire::Input};
        msg.insert(msg.end(), report.begin(), report.end());
        int reached = 0;
        for (auto& c : clients) {
            // Only Handle clients of an interface that holds the vendor collection get input
            // reports.
            if (c.fd < 0 || c.kind != Kind::Handle) continue;
            const EmulatedInterface* itf = findInterface(c.interfaceNumber);
            if (!itf || !itf->hasVendorCollection) continue;
            // A handle that does not read loses reports, as a full hidraw queue does.
            if (send(c.fd, msg.data(), msg.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(msg.size())) {
                log(c.id, false, true, report.empty() ? 0 : report[0], Outcome::Ok, report);
                ++reached;
            } else if (errno != EAGAIN) {
                drop(c);
            }
        }
        return reached;
    }

    // False with the reason when the USB device could not be bound or
    // unbound: the mouse then stays as it was.
    bool setPlugged(bool on, QString* error = nullptr) {
        // No change means no bind, no notice and no power cycle.
        if (on == plugged) return true;
        // The USB device is bound or unbound first; when that fails, plugged and the clients stay
        // as they were.
        if (usb && !(on ? usb->bind(error) : usb->unbind(error))) return false;
        plugged = on;
        if (!on) {
            // Unplugging saves memory, drops every open handle (Hid and Notify clients stay),
            // power-cycles the model, then tells listeners. Plugging only tells listeners.
            persistMemory();
            for (auto& c : clients)
                if (c.kind == Kind::Handle) drop(c);
            model.powerCycle();
            notifyAll(wire::Removal);
        } else {
            notifyAll(wire::Arrival);
        }
        return true;
    }

    // The request due to meet a re-plug never reaches the mouse: its
    // handle goes with the unplugging, before any answer, as a node does
    // whose device is unplugged while a report is on its way.
    bool replugInstead() {
        // Counts down to the request due: with replugAt 3, the first two requests pass (3 to 2, 2
        // to 1), and the third reaches 0 and triggers the replug. replugAt then stays 0.
        if (replugAt == 0 || --replugAt > 0) return false;
        // The unplug drops every handle, the requesting client too, so the caller returns without
        // replying.
        setPlugged(false);
        setPlugged(true);
        return true;
    }

    void handleHidMessage(Client& c, std::span<const std::uint8_t> msg) {
        // msg has at least one byte: run drops a client whose recv returns 0.
        const std::uint8_t type = msg[0];
        const auto body = msg.subspan(1);
        const bool request = c.kind == Kind::Handle && (type == wire::SetFeature || type == wire::GetFeature);
        if (request && replugInstead()) return;
        if (c.kind == Kind::Hid && type == wire::Enumerate) {
            // The second byte is the interface count. It stays 0 while unplugged, so the listing
            // is empty then.
            std::vector<std::uint8_t> out{wire::EnumerateReply, 0};
            if (plugged) {
                out[1] = static_cast<std::uint8_t>(identity.interfaces.size());
                for (const auto& itf : identity.interfaces) {
                    const auto rec = recordOf(itf);
                    out.insert(out.end(), rec.begin(), rec.end());
                }
            }
            reply(c, out);
            return;
        }
        if (c.kind == Kind::Hid && type == wire::Open && body.size() == 1) {
            std::vector<std::uint8_t> out{wire::OpenReply};
            // Unplugged or an unknown interface number gives ENODEV, and the client stays a Hid
            // client.
            const EmulatedInterface* itf = plugged ? findInterface(body[0]) : nullptr;
            wire::appendI32(out, itf ? 0 : ENODEV);
            if (itf) {
                const auto rec = recordOf(*itf);
                out.insert(out.end(), rec.begin(), rec.end());
                // The client becomes a Handle bound to that interface. From then on an Enumerate
                // or Open from it falls through to the drop below.
                c.kind = Kind::Handle;
                c.interfaceNumber = body[0];
            }
            reply(c, out);
            return;
        }
        if (c.kind == Kind::Handle && type == wire::SetFeature && !body.empty()) {
            const EmulatedInterface* itf = findInterface(c.interfaceNumber);
            // Interfaces without the vendor collection refuse feature reports with EPIPE, and the
            // log shows them as refused.
            int error = EPIPE;
            Outcome outcome = Outcome::Refused;
            if (itf && itf->hasVendorCollection) {
                error = model.handleSetFeature(body);
                outcome = model.lastOutcome();
            }
            // The first body byte is logged as the report id.
            log(c.id, true, false, body[0], outcome, body);
            noteChanges();
            std::vector<std::uint8_t> out{wire::SetFeatureReply};
            wire::appendI32(out, error);
            reply(c, out);
            return;
        }
        if (c.kind == Kind::Handle && type == wire::GetFeature && body.size() == 3) {
            // The length is little-endian in the second and third body bytes; body 05 40 00 asks
            // for report 5 with 64 bytes.
            const std::size_t length = static_cast<std::size_t>(body[1] | (body[2] << 8));
            // At least one byte so report[0] can hold the id; a length of 0 is still refused
            // below.
            std::vector<std::uint8_t> report(std::max<std::size_t>(length, 1), 0);
            report[0] = body[0];
            const EmulatedInterface* itf = findInterface(c.interfaceNumber);
            int error = EPIPE;
            Outcome outcome = Outcome::Refused;
            if (itf && itf->hasVendorCollection && length > 0) {
                error = model.handleGetFeature(report);
                outcome = model.lastOutcome();
            }
            // A failed get is logged with no bytes, which the log line shows as "-".
            const std::span<const std::uint8_t> logged = error == 0 ? std::span<const std::uint8_t>(report) : std::span<const std::uint8_t>();
            log(c.id, false, false, body[0], outcome, logged);
            std::vector<std::uint8_t> out{wire::GetFeatureReply};
            wire::appendI32(out, error);
            if (error == 0) out.insert(out.end(), report.begin(), report.end());
            reply(c, out);
            return;
        }
        drop(c);  // not a request of this protocol
    }

    // The USB front's requests go to the same firmware as the sockets'.
    UsbFrontCallbacks usbCallbacks() {
        UsbFrontCallbacks cb;
        // Only this report type is served for feature requests on the USB front; other types get
        // EPIPE.
        constexpr std::uint8_t kFeature = 3;
        cb.admitSet = [this](std::uint8_t number, std::uint8_t type, std::uint8_t id, std::size_t length) {
            const EmulatedInterface* itf = findInterface(number);
            if (!itf || !itf->hasVendorCollection || type != kFeature) return EPIPE;
            // Only refusals are logged here, with no bytes; an accepted set is logged by cb.set
            // with its bytes. Client 0 marks the USB front in the log.
            const int error = model.admitSet(id, length);
            if (error) log(0, true, false, id, model.lastOutcome(), {});
            return error;
        };
        // set checks neither interface nor type and returns nothing; the model's outcome goes only
        // to the log.
        cb.set = [this](std::uint8_t, std::uint8_t, std::span<const std::uint8_t> report) {
            if (report.empty()) return;
            // Taken on the wire: what the firmware then does is its own.
            model.handleSetFeature(report);
            log(0, true, false, report[0], model.lastOutcome(), report);
            noteChanges();
        };
        cb.get = [this](std::uint8_t number, std::uint8_t type, std::span<std::uint8_t> report) {
            const EmulatedInterface* itf = findInterface(number);
            if (!itf || !itf->hasVendorCollection || type != kFeature) return EPIPE;
            const int error = model.handleGetFeature(report);
            log(0, false, false, report[0], model.lastOutcome(), error == 0 ? std::span<const std::uint8_t>(report) : std::span<const std::uint8_t>());
            return error;
        };
        return cb;
    }

    void handleMessage(Client& c, std::span<const std::uint8_t> msg) {
        if (c.kind == Kind::Control) {
            // Control commands are UTF-8 text, one per message, and the answer goes back the same
            // way.
            const QString answer = serverControl(QString::fromUtf8(reinterpret_cast<const char*>(msg.data()), static_cast<qsizetype>(msg.size())));
            const QByteArray bytes = answer.toUtf8();
            reply(c, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            return;
        }
        // Anything a Notify client sends is ignored; it is not dropped.
        if (c.kind == Kind::Notify) return;  // listeners only listen
        handleHidMessage(c, msg);
    }

    // An empty optional gives "ok nothing sent". Otherwise the answer is "ok <hex> sent to <n>",
    // where n counts socket handles reached (0 when unplugged).
    QString inputAnswer(const std::optional<std::vector<std::uint8_t>>& report) {
        if (!report) return QStringLiteral("ok nothing sent");
        const int reached = plugged ? sendInput(*report) : 0;
        // Whatever the model changed in memory while making the report is marked for the next
        // save.
        noteChanges();
        return QStringLiteral("ok %1 sent to %2").arg(hexOf(*report)).arg(reached);
    }

    QString serverControl(const QString& command) {
        const QStringList w = command.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty()) return QStringLiteral("error empty command");
        const QString& verb = w[0];
        // Base 0 takes "16" and "0x10" alike; a missing word or non-number gives false.
        auto number = [&](int i, int* out) {
            bool ok = false;
            *out = i < w.size() ? w[i].toInt(&ok, 0) : 0;
            return ok;
        };
        int n = 0;
        if ((verb == QStringLiteral("plug") || verb == QStringLiteral("unplug")) && w.size() == 1) {
            QString error;
            if (!setPlugged(verb == QStringLiteral("plug"), &error)) return QStringLiteral("error ") + error;
            return QStringLiteral("ok");
        }
        if ((verb == QStringLiteral("press") || verb == QStringLiteral("release")) && w.size() == 2) {
            // Buttons are numbered from 0 up to kButtonCount - 1.
            if (!number(1, &n) || n < 0 || n >= kButtonCount) return QStringLiteral("error button must be 0 to 23");
            if (!plugged) return QStringLiteral("error unplugged");
            return inputAnswer(verb == QStringLiteral("press") ? model.pressButton(n) : model.releaseButton(n));
        }
        if (verb == QStringLiteral("cpi") && w.size() == 1) {
            if (!plugged) return QStringLiteral("error unplugged");
            return inputAnswer(model.pressCpiButton());
        }
        if (verb == QStringLiteral("mode") && w.size() == 1) {
            if (!plugged) return QStringLiteral("error unplugged");
            return inputAnswer(model.pressModeButton());
        }
        if (verb == QStringLiteral("input") && w.size() == 2) {
            const QByteArray hex = w[1].toLatin1();
            const bool isHex = hex.size() % 2 == 0 && !hex.isEmpty() &&
                               std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
            // Two hex digits per byte: "0102" sends two bytes. The limit is 4096 bytes, that is
            // 8192 digits.
            if (!isHex || hex.size() / 2 > 4096) return QStringLiteral("error input wants 1 to 4096 bytes in hex");
            if (!plugged) return QStringLiteral("error unplugged");
            const QByteArray raw = QByteArray::fromHex(hex);
            return inputAnswer(std::vector<std::uint8_t>(raw.begin(), raw.end()));
        }
        if (verb == QStringLiteral("replug") && w.size() == 2) {
            if (!number(1, &n) || n < 0) return QStringLiteral("error the request must be 0 (none) or more");
            // The USB front answers its requests inside the gadget's own
            // event handling, where the UDC cannot be unbound.
            if (usb && n > 0) return QStringLiteral("error replug is not served on the USB front: unplug and plug");
            // n counts requests from the next one; 0 cancels a pending replug.
            replugAt = n;
            return QStringLiteral("ok");
        }
        if ((verb == QStringLiteral("fail") || verb == QStringLiteral("garble")) && w.size() == 2) {
            if (!number(1, &n) || n < 0) return QStringLiteral("error count must be 0 or more");
            if (verb == QStringLiteral("fail")) model.failNextRequests(n);
            else model.garbleNextAnswers(n);
            return QStringLiteral("ok");
        }
        if (verb == QStringLiteral("dump") && (w.size() == 1 || w.size() == 3)) {
            int address = 0, length = static_cast<int>(kMemorySize);
            // The sum is taken in size_t so large ints cannot overflow. address equal to
            // kMemorySize with length 0 passes and gives "ok " with no hex.
            if (w.size() == 3 && (!number(1, &address) || !number(2, &length) || address < 0 || length < 0 ||
                                  static_cast<std::size_t>(address) + static_cast<std::size_t>(length) > kMemorySize))
                return QStringLiteral("error the range must lie in the %1 bytes of memory").arg(kMemorySize);
            return QStringLiteral("ok ") + hexOf(std::span(model.memory()).subspan(static_cast<std::size_t>(address), static_cast<std::size_t>(length)));
        }
        if (verb == QStringLiteral("status") && w.size() == 1) {
            int handles = 0;
            for (const auto& c : clients) handles += c.fd >= 0 && c.kind == Kind::Handle ? 1 : 0;
            const auto apply = model.lastApply();
            const auto preview = model.ledPreview();
            // A one-line snapshot of the plug state and the model's counters, with the selector
            // byte of memory and the number of open socket handles.
            return QStringLiteral("ok plugged=%1 session=%2 extra-closes=%3 applies=%4 last-apply=%5 preview=%6 selector=%7 handles=%8")
                .arg(plugged ? 1 : 0)
                .arg(model.sessionDepth())
                .arg(model.extraCloses())
                .arg(model.applyCount())
                .arg(hexOf(apply))
                .arg(preview ? hexOf(*preview) : QStringLiteral("none"))
                .arg(model.memory()[kSelectorAddress])
                .arg(handles);
        }
        if (verb == QStringLiteral("quit") && w.size() == 1) {
            // quit only ends run's loop at its next check, so this answer is still sent back
            // first.
            quit = true;
            return QStringLiteral("ok");
        }
        return QStringLiteral("error unknown command: %1").arg(command.simplified());
    }

    // Takes every waiting connection until the non-blocking accept fails; each new client gets the
    // next id and the listener's kind.
    void acceptOn(int listenFd, Kind kind) {
        for (;;) {
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            clients.push_back(Client{fd, nextClientId++, kind, 0});
        }
    }

    // Drops clients, closes listeners, removes this emulator's socket files, then closes the
    // signal, log and lock descriptors.
    void closeAll() {
        for (auto& c : clients) drop(c);
        clients.clear();
        for (int* fd : {&hidFd, &notifyFd, &controlFd}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        for (const auto& [path, inode] : boundSockets) {
            struct stat st {};
            // A path is removed only while it is still a socket with the inode this emulator
            // bound, so a socket another emulator has since bound stays.
            if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode) ::unlink(path.constData());
        }
        boundSockets.clear();
        if (signalFd >= 0) close(signalFd);
        signalFd = -1;
        if (logFd >= 0) close(logFd);
        logFd = -1;
        // The lock goes last, so another emulator can take the folder only once this one has
        // finished with it.
        if (lockFd >= 0) close(lockFd);
        lockFd = -1;
    }
};

// With USB the identity comes from the vendor-interface option, and the layout option is ignored.
EmulatorServer::EmulatorServer(ServerOptions options) : s_(std::make_unique<State>()) {
    s_->options = std::move(options);
    s_->identity = s_->options.usb ? usbIdentity(s_->options.usbVendorInterface) : identityFor(s_->options.layout);
    s_->plugged = s_->options.plugged;
}

EmulatorServer::~EmulatorServer() {
    s_->usb.reset();  // the device goes first: no request after the memory is saved
    // Saves only if start took the folder's lock.
    s_->persistMemory();
    s_->driver.reset();  // before the folder's lock goes
    s_->closeAll();
}

bool EmulatorServer::start(QString* error) {
    // The folder holds the mouse's sockets, memory and log: someone who can
    // write there could plant links or take the sockets over.
    struct stat folder {};
    const QByteArray folderPath = QFile::encodeName(s_->options.folder);
    // lstat refuses a link in place of the folder. It must be a directory owned by this user and
    // not writable by group or others.
    if (::lstat(folderPath.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::getuid() ||
        (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *error = QStringLiteral("the folder %1 must be a folder of this user's that nobody else can write").arg(s_->options.folder);
        return false;
    }
    const QByteArray lockPath = s_->file(kLockFile).toLocal8Bit();
    // O_NOFOLLOW makes a link named emulator.lock an error rather than a file to lock.
    s_->lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (s_->lockFd < 0) {
        *error = QStringLiteral("cannot use the folder %1: %2").arg(s_->options.folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Non-blocking: a lock already held fails at once. holdsFolder then stays false, so this
    // server never saves over the other's memory.
    if (flock(s_->lockFd, LOCK_EX | LOCK_NB) < 0) {
        *error = QStringLiteral("another emulator serves %1").arg(s_->options.folder);
        return false;
    }
    s_->holdsFolder = true;
    s_->logFd = ::open(s_->file(kLogFile).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (s_->logFd < 0) {
        *error = QStringLiteral("cannot open the log %1: %2").arg(s_->file(kLogFile), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Memory is loaded only once the lock is held.
    s_->loadMemory();

    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGHUP);
    // The end signals are blocked so that they arrive only through signalFd, which run polls
    // first.
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);
    s_->signalFd = signalfd(-1, &endSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (s_->signalFd < 0) {
        *error = QStringLiteral("cannot watch for signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Each listener's inode is recorded right after binding. If a later one fails, the earlier
    // ones are still removed by closeAll on destruction.
    for (const auto& [fd, name] : {std::pair{&s_->hidFd, wire::kHidSocket}, std::pair{&s_->notifyFd, wire::kNotifySocket},
                                   std::pair{&s_->controlFd, wire::kControlSocket}}) {
        const QString path = wire::socketPath(s_->options.folder, name);
        *fd = listenOn(path, error);
        if (*fd < 0) return false;
        struct stat st {};
        if (::lstat(path.toLocal8Bit().constData(), &st) == 0) s_->boundSockets.emplace_back(path.toLocal8Bit(), st.st_ino);
    }
    s_->driver = std::make_unique<DriverEndpoint>(s_->options.folder, s_->options.driverNames);
    if (!s_->driver->start(error)) return false;
    if (s_->options.usb) {
        s_->usb = std::make_unique<UsbFront>(s_->identity, s_->usbCallbacks());
        if (!s_->usb->start(s_->options.udc, s_->plugged, error)) {
            s_->usb.reset();
            return false;
        }
        for (const auto& itf : s_->identity.interfaces)
            // The pointer moves one step right and down, again and again.
            if (!itf.hasVendorCollection) s_->usb->streamMovement(itf.number, {1, 0, 1, 0, 1, 0, 0});
    }
    return true;
}

QString EmulatorServer::control(const QString& command) { return s_->serverControl(command); }

// Rebuilds the poll set each turn: signals, the three listeners, one entry per client, then any
// USB descriptors. It waits kSaveDelayMs while changes are unsaved, otherwise without limit. A
// wait that ends with nothing ready is the pause that triggers the save.
int EmulatorServer::run() {
    State& s = *s_;
    std::vector<std::uint8_t> buffer(wire::kMaxMessage);
    while (!s.quit) {
        std::vector<pollfd> fds = {{s.signalFd, POLLIN, 0}, {s.hidFd, POLLIN, 0}, {s.notifyFd, POLLIN, 0}, {s.controlFd, POLLIN, 0}};
        for (const auto& c : s.clients) fds.push_back({c.fd, POLLIN, 0});
        const std::size_t usbFirst = fds.size();
        if (s.usb)
            for (int fd : s.usb->controlFds()) fds.push_back({fd, POLLIN, 0});
        // The timeout depends on unsaved, so once memory is saved the loop sleeps until something
        // happens.
        const int ready = poll(fds.data(), fds.size(), s.unsaved ? kSaveDelayMs : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            fprintf(stderr, "px740-emulator: poll failed: %s\n", std::strerror(errno));
            s.persistMemory();
            return 1;
        }
        if (ready == 0) {
            s.persistMemory();
            continue;
        }
        // A pending end signal stops the loop; memory is saved after it.
        if (fds[0].revents & POLLIN) break;  // SIGTERM, SIGINT or SIGHUP
        for (std::size_t i = usbFirst; i < fds.size() && s.usb; ++i)
            if (fds[i].revents & POLLIN) s.usb->handleControl(fds[i].fd);
        // Clients first: the vector may grow when the listeners accept.
        const std::size_t known = usbFirst - 4;
        for (std::size_t i = 0; i < known && !s.quit; ++i) {
            auto& c = s.clients[i];
            const short ev = fds[4 + i].revents;
            if (c.fd < 0 || !(ev & (POLLIN | POLLHUP | POLLERR))) continue;
            // One recv takes one seqpacket message into a buffer of kMaxMessage bytes.
            const ssize_t n = recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // 0 means the client hung up; other errors drop it too.
            if (n <= 0) {
                s.drop(c);
                continue;
            }
            s.handleMessage(c, std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        }
        // Dropped clients go only now, after the pass that used fds[4 + i] for clients[i].
        std::erase_if(s.clients, [](const State::Client& c) { return c.fd < 0; });
        if (fds[1].revents & POLLIN) s.acceptOn(s.hidFd, State::Kind::Hid);
        if (fds[2].revents & POLLIN) s.acceptOn(s.notifyFd, State::Kind::Notify);
        if (fds[3].revents & POLLIN) s.acceptOn(s.controlFd, State::Kind::Control);
    }
    s.persistMemory();
    return 0;
}

// Connects to the folder's control socket, sends the command as UTF-8 and waits up to
// kReplyTimeout for the answer. Every failure comes back as text starting with "error", so callers
// judging by "ok" treat it as a failure.
QString sendControlCommand(const QString& folder, const QString& command) {
    int error = 0;
    const int fd = wire::connectTo(wire::socketPath(folder, wire::kControlSocket), &error);
    if (fd < 0) return QStringLiteral("error no emulator serves %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    const QByteArray bytes = command.toUtf8();
    std::vector<std::uint8_t> answer;
    int e = wire::sendMessage(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (e == 0) e = wire::receiveMessage(fd, answer, wire::kReplyTimeout);
    close(fd);
    if (e != 0) return QStringLiteral("error the emulator did not answer: %1").arg(QString::fromLocal8Bit(std::strerror(e)));
    return QString::fromUtf8(reinterpret_cast<const char*>(answer.data()), static_cast<qsizetype>(answer.size()));
}

}  // namespace px::emulator
