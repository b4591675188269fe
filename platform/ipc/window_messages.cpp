#include "platform/ipc/window_messages.h"

#include "platform/ipc/message_frame.h"
#include "platform/ipc/runtime_folder.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <map>
#include <mutex>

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

// Marks a connection whose frame has been read, so late bytes are ignored.
constexpr const char* kFrameReadProperty = "pxFrameRead";

QString endpointPath(const QString& windowClass) {
    if (!isValidEndpointName(windowClass)) return QString();
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) return QString();
    return folder + QLatin1Char('/') + windowClass;
}

bool writeFrame(QLocalSocket& socket, const frame::Frame& f, int timeoutMs) {
    const frame::Bytes raw = frame::encode(f);
    if (socket.write(reinterpret_cast<const char*>(raw.data()), static_cast<qint64>(raw.size())) !=
        static_cast<qint64>(raw.size()))
        return false;
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    return true;
}

// Delivers one frame to another process. For a send it waits for the reply.
SendResult deliver(const QString& windowClass, const frame::Frame& f, std::chrono::milliseconds timeout) {
    const QString path = endpointPath(windowClass);
    if (path.isEmpty()) return SendResult::NoWindow;
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&] { return static_cast<int>(std::max<qint64>(0, deadline.remainingTime())); };

    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(remaining())) return SendResult::NoWindow;
    if (!writeFrame(socket, f, remaining())) {
        socket.abort();
        return deadline.hasExpired() ? SendResult::TimedOut : SendResult::Refused;
    }
    if (f.kind != frame::Kind::Send) {
        socket.disconnectFromServer();
        return SendResult::Handled;
    }

    frame::Bytes reply{};
    std::size_t have = 0;
    while (have < frame::kSize) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining())) {
            const bool stillOpen = socket.state() == QLocalSocket::ConnectedState;
            socket.abort();
            return stillOpen ? SendResult::TimedOut : SendResult::Refused;
        }
        const qint64 n = socket.read(reinterpret_cast<char*>(reply.data() + have),
                                     static_cast<qint64>(frame::kSize - have));
        if (n < 0) return SendResult::Refused;
        have += static_cast<std::size_t>(n);
    }
    socket.disconnectFromServer();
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

Endpoint::Endpoint(const QString& windowClass, QObject* parent) : QObject(parent), windowClass_(windowClass) {}

Endpoint::~Endpoint() { close(); }

bool Endpoint::listen() {
    if (isListening()) return true;
    const QString path = endpointPath(windowClass_);
    if (path.isEmpty()) return false;
    // A live window of this class (here or in another process) keeps its
    // name; a socket file whose owner died answers nobody and is replaced.
    if (findWindow(windowClass_)) return false;
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &Endpoint::acceptConnections);
    std::lock_guard lock(g_localMutex);
    localEndpoints()[windowClass_] = this;
    return true;
}

bool Endpoint::isListening() const { return server_ != nullptr && server_->isListening(); }

void Endpoint::close() {
    {
        std::lock_guard lock(g_localMutex);
        const auto it = localEndpoints().find(windowClass_);
        if (it != localEndpoints().end() && it->second == this) localEndpoints().erase(it);
    }
    if (server_ != nullptr) {
        server_->close();  // also removes the socket file
        delete server_;
        server_ = nullptr;
    }
}

void Endpoint::dispatch(const Message& message) {
    if (handler_) handler_(message);
}

void Endpoint::dispatchActivate() {
    if (activateHandler_) activateHandler_();
}

void Endpoint::acceptConnections() {
    while (server_ != nullptr && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrame(socket); });
        readFrame(socket);
    }
}

void Endpoint::readFrame(QLocalSocket* socket) {
    if (socket->property(kFrameReadProperty).toBool() || socket->bytesAvailable() < qint64(frame::kSize)) return;
    socket->setProperty(kFrameReadProperty, true);
    frame::Bytes raw{};
    socket->read(reinterpret_cast<char*>(raw.data()), static_cast<qint64>(raw.size()));
    const auto f = frame::decode(std::span<const std::uint8_t, frame::kSize>(raw));

    const QPointer<QLocalSocket> guard(socket);
    const auto closeConnection = [&guard] {
        if (!guard) return;
        guard->disconnectFromServer();
        guard->deleteLater();
    };
    const bool accepted = f && (f->kind == frame::Kind::Activate ||
                                ((f->kind == frame::Kind::Post || f->kind == frame::Kind::Send) &&
                                 isKnownMessage(f->message.message)));
    if (!accepted) {
        // Dropped unread; a sender waiting for a reply sees the connection
        // close and learns at once that the message was refused.
        closeConnection();
        return;
    }

    const QPointer<Endpoint> self(this);
    switch (f->kind) {
        case frame::Kind::Activate:
            closeConnection();
            dispatchActivate();
            break;
        case frame::Kind::Post:
            closeConnection();
            dispatch(f->message);
            break;
        case frame::Kind::Send: {
            dispatch(f->message);
            if (!self || !guard) return;
            frame::Frame reply{frame::Kind::Reply, f->message};
            const frame::Bytes out = frame::encode(reply);
            guard->write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
            guard->flush();
            closeConnection();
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
    const QString path = endpointPath(windowClass);
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool answers = socket.waitForConnected(static_cast<int>(sendTimeout().count()));
    socket.abort();
    return answers;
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
