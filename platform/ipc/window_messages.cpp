#include "platform/ipc/window_messages.h"

#include "platform/ipc/local_socket.h"
#include "platform/ipc/message_frame.h"
#include "platform/ipc/runtime_folder.h"

#include <QFile>
#include <QMetaObject>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace px::ipc {

namespace {

std::atomic<long long> g_sendTimeoutMs{kDefaultSendTimeout.count()};

// The endpoints of this process, so that a window's messages to itself (and
// to the other windows of its own program) never leave the process.
std::mutex g_localMutex;
std::map<QString, Endpoint*>& localEndpoints() {
    static std::map<QString, Endpoint*> endpoints;
    return endpoints;
}

QString endpointPath(const QString& windowClass) {
    if (!isValidEndpointName(windowClass)) return QString();
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) return QString();
    return folder + QLatin1Char('/') + windowClass;
}

// The socket file of a window class; empty when the name cannot be one.
QByteArray endpointFile(const QString& windowClass) {
    const QString path = endpointPath(windowClass);
    return path.isEmpty() ? QByteArray() : QFile::encodeName(path);
}

// Delivers one frame to another process. For a send it waits for the reply.
SendResult deliver(const QString& windowClass, const frame::Frame& f, std::chrono::milliseconds timeout) {
    const QByteArray path = endpointFile(windowClass);
    if (path.isEmpty()) return SendResult::NoWindow;
    const local_socket::Deadline deadline = local_socket::Clock::now() + timeout;

    const local_socket::Fd socket = local_socket::connectTo(path, deadline);
    if (!socket.isValid()) return SendResult::NoWindow;
    const frame::Bytes raw = frame::encode(f);
    if (local_socket::writeAll(socket, raw, deadline) != local_socket::Io::Done)
        return local_socket::Clock::now() >= deadline ? SendResult::TimedOut : SendResult::Refused;
    if (f.kind != frame::Kind::Send) return SendResult::Handled;

    // The receiver answers once its handler has returned, and hangs up
    // without an answer when it drops the message.
    frame::Bytes reply{};
    std::size_t have = 0;
    switch (local_socket::readInto(socket, reply, have, deadline)) {
        case local_socket::Io::Done:
            break;
        case local_socket::Io::Expired:
            return SendResult::TimedOut;
        case local_socket::Io::Closed:
        case local_socket::Io::Failed:
            return SendResult::Refused;
    }
    const auto answer = frame::decode(std::span<const std::uint8_t, frame::kSize>(reply));
    if (!answer || answer->kind != frame::Kind::Reply || answer->message.message != f.message.message)
        return SendResult::Refused;
    return SendResult::Handled;
}

enum class LocalOutcome { NotLocal, Done, TimedOut };

// Direct dispatch to a window of this process. A post is queued behind what
// the window's thread already has; a send runs now on the window's own
// thread, or waits for that thread when called from another one.
LocalOutcome dispatchLocally(const QString& windowClass, const frame::Frame& f, std::chrono::milliseconds timeout) {
    auto run = [f](Endpoint* endpoint) {
        if (f.kind == frame::Kind::Activate)
            endpoint->dispatchActivate();
        else
            endpoint->dispatch(f.message);
    };
    std::shared_ptr<QSemaphore> done;
    {
        std::lock_guard lock(g_localMutex);
        const auto it = localEndpoints().find(windowClass);
        if (it == localEndpoints().end()) return LocalOutcome::NotLocal;
        Endpoint* endpoint = it->second;
        if (f.kind != frame::Kind::Send) {
            // Queued while the registry is locked: the endpoint cannot be
            // destroyed before the event is posted, and Qt drops the event
            // if it is destroyed afterwards.
            QMetaObject::invokeMethod(endpoint, [endpoint, run] { run(endpoint); }, Qt::QueuedConnection);
            return LocalOutcome::Done;
        }
        if (endpoint->thread() != QThread::currentThread()) {
            done = std::make_shared<QSemaphore>(0);
            QMetaObject::invokeMethod(
                endpoint, [endpoint, run, done] { run(endpoint); done->release(); }, Qt::QueuedConnection);
        }
    }
    if (done) return done->tryAcquire(1, static_cast<int>(timeout.count())) ? LocalOutcome::Done : LocalOutcome::TimedOut;

    // Same thread: look the endpoint up again outside the lock, since the
    // handler may itself post or send to windows of this process.
    Endpoint* endpoint = nullptr;
    {
        std::lock_guard lock(g_localMutex);
        const auto it = localEndpoints().find(windowClass);
        if (it != localEndpoints().end()) endpoint = it->second;
    }
    if (endpoint == nullptr) return LocalOutcome::NotLocal;
    run(endpoint);
    return LocalOutcome::Done;
}

SendResult route(const QString& windowClass, const frame::Frame& f, std::chrono::milliseconds timeout) {
    switch (dispatchLocally(windowClass, f, timeout)) {
        case LocalOutcome::Done:
            return SendResult::Handled;
        case LocalOutcome::TimedOut:
            return SendResult::TimedOut;
        case LocalOutcome::NotLocal:
            break;
    }
    return deliver(windowClass, f, timeout);
}

}  // namespace

bool isKnownMessage(std::uint32_t message) {
    switch (message) {
        case WM_SETTINGS_APPLIED:
        case WM_MONITOR_EXIT:
        case WM_LANGUAGE_CHANGED:
        case WM_RELOAD_CURRENT_PROFILE:
        case WM_DEVICE_EVENT:
        case WM_HOOKED_WHEEL:
            return true;
        default:
            return false;
    }
}

// --- Endpoint -----------------------------------------------------------------

// One connection from another process, until its frame has been handled.
struct Endpoint::Connection {
    explicit Connection(local_socket::Fd socket)
        : fd(std::move(socket)), readable(fd.get(), QSocketNotifier::Read) {}

    local_socket::Fd fd;  // invalid once dropped
    QSocketNotifier readable;  // declared after fd: gone before the fd closes
    frame::Bytes received{};
    std::size_t have = 0;
};

// The listening socket, its file and the connections not yet handled. A
// connection is shared with the reader that is handling its frame, so that
// a handler which closes or deletes the endpoint does not pull it from
// under that reader.
struct Endpoint::Listener {
    explicit Listener(local_socket::Listening listening)
        : fd(std::move(listening.fd)), file(std::move(listening.file)), incoming(fd.get(), QSocketNotifier::Read) {}

    local_socket::Fd fd;
    local_socket::SocketFile file;
    QSocketNotifier incoming;
    std::vector<std::shared_ptr<Connection>> connections;
};

Endpoint::Endpoint(const QString& windowClass, QObject* parent) : QObject(parent), windowClass_(windowClass) {}

Endpoint::~Endpoint() { close(); }

bool Endpoint::listen() {
    if (isListening()) return true;
    const QByteArray path = endpointFile(windowClass_);
    if (path.isEmpty()) return false;
    // A live window of this class (here or in another process) keeps its
    // name; a socket file whose owner died answers nobody and is replaced.
    if (findWindow(windowClass_)) return false;
    local_socket::removeStale(path);
    local_socket::Listening listening = local_socket::listenAt(path);
    if (!listening.fd.isValid()) return false;
    listener_ = std::make_unique<Listener>(std::move(listening));
    connect(&listener_->incoming, &QSocketNotifier::activated, this, &Endpoint::acceptConnections);
    std::lock_guard lock(g_localMutex);
    localEndpoints()[windowClass_] = this;
    return true;
}

bool Endpoint::isListening() const { return listener_ != nullptr; }

void Endpoint::close() {
    {
        std::lock_guard lock(g_localMutex);
        const auto it = localEndpoints().find(windowClass_);
        if (it != localEndpoints().end() && it->second == this) localEndpoints().erase(it);
    }
    if (!listener_) return;
    const std::unique_ptr<Listener> listener = std::move(listener_);
    listener->incoming.setEnabled(false);
    // Open connections are dropped unanswered, also one whose handler is
    // running now: its sender learns that the window went.
    for (const std::shared_ptr<Connection>& connection : listener->connections) {
        connection->readable.setEnabled(false);
        connection->fd.reset();
    }
    // Only our own file: a successor may already have bound the name anew.
    local_socket::removeIfSame(listener->file);
}

void Endpoint::dispatch(const Message& message) {
    if (handler_) handler_(message);
}

void Endpoint::dispatchActivate() {
    if (activateHandler_) activateHandler_();
}

void Endpoint::acceptConnections() {
    const QPointer<Endpoint> self(this);
    while (self && listener_) {
        local_socket::Fd fd = local_socket::acceptNext(listener_->fd);
        if (!fd.isValid()) return;
        const auto connection = std::make_shared<Connection>(std::move(fd));
        const std::weak_ptr<Connection> weak = connection;
        connect(&connection->readable, &QSocketNotifier::activated, this, [this, weak] {
            if (const auto c = weak.lock()) readFrame(c);
        });
        // A sender writes its frame as soon as it is connected; one that has
        // not done so within a send's time-out never will.
        QTimer::singleShot(sendTimeout(), &connection->readable, [self, weak] {
            const auto c = weak.lock();
            if (self && c && c->have < frame::kSize) self->drop(c);
        });
        listener_->connections.push_back(connection);
        readFrame(connection);  // the frame may be there already
    }
}

void Endpoint::drop(const std::shared_ptr<Connection>& connection) {
    connection->readable.setEnabled(false);
    connection->fd.reset();
    if (listener_) std::erase(listener_->connections, connection);
}

void Endpoint::readFrame(const std::shared_ptr<Connection>& connection) {
    // Dropped already, or its frame is being handled.
    if (!connection->fd.isValid() || connection->have == frame::kSize) return;
    const auto arrived =
        local_socket::readInto(connection->fd, connection->received, connection->have, local_socket::Clock::now());
    switch (arrived) {
        case local_socket::Io::Done:
            break;
        case local_socket::Io::Expired:
            return;  // the rest of the frame is still on its way
        case local_socket::Io::Closed:
        case local_socket::Io::Failed:
            drop(connection);  // gone before a whole frame
            return;
    }
    // One frame per connection: whatever follows it stays unread.
    connection->readable.setEnabled(false);
    const auto f = frame::decode(std::span<const std::uint8_t, frame::kSize>(connection->received));

    const bool accepted = f && (f->kind == frame::Kind::Activate ||
                                ((f->kind == frame::Kind::Post || f->kind == frame::Kind::Send) &&
                                 isKnownMessage(f->message.message)));
    if (!accepted) {
        // Dropped unread; a sender waiting for a reply sees the connection
        // close and learns at once that the message was refused.
        drop(connection);
        return;
    }

    const QPointer<Endpoint> self(this);
    switch (f->kind) {
        case frame::Kind::Activate:
            drop(connection);
            dispatchActivate();
            break;
        case frame::Kind::Post:
            drop(connection);
            dispatch(f->message);
            break;
        case frame::Kind::Send: {
            dispatch(f->message);
            // The handler may have closed or deleted the endpoint, which
            // dropped the connection with it.
            if (!self || !connection->fd.isValid()) return;
            const frame::Bytes reply = frame::encode(frame::Frame{frame::Kind::Reply, f->message});
            // A frame into the empty buffer of a fresh connection: no waiting.
            local_socket::writeAll(connection->fd, reply, local_socket::Clock::now());
            drop(connection);
            break;
        }
        case frame::Kind::Reply:
            break;
    }
}

// --- senders ------------------------------------------------------------------

bool findWindow(const QString& windowClass) {
    {
        std::lock_guard lock(g_localMutex);
        if (localEndpoints().count(windowClass) != 0) return true;
    }
    const QByteArray path = endpointFile(windowClass);
    if (path.isEmpty()) return false;
    return local_socket::connectTo(path, local_socket::Clock::now() + sendTimeout()).isValid();
}

bool postMessage(const QString& windowClass, const Message& message) {
    return route(windowClass, frame::Frame{frame::Kind::Post, message}, sendTimeout()) == SendResult::Handled;
}

SendResult sendMessage(const QString& windowClass, const Message& message) {
    return sendMessage(windowClass, message, sendTimeout());
}

SendResult sendMessage(const QString& windowClass, const Message& message, std::chrono::milliseconds timeout) {
    return route(windowClass, frame::Frame{frame::Kind::Send, message}, timeout);
}

bool activateWindow(const QString& windowClass) {
    return route(windowClass, frame::Frame{frame::Kind::Activate, Message{}}, sendTimeout()) == SendResult::Handled;
}

std::chrono::milliseconds sendTimeout() { return std::chrono::milliseconds(g_sendTimeoutMs.load()); }

void setSendTimeout(std::chrono::milliseconds timeout) { g_sendTimeoutMs.store(timeout.count()); }

}  // namespace px::ipc
