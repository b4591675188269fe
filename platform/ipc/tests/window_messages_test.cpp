/*
 * Tests the window-messaging layer against a peer process that owns a window of class
 * TPX740MonMain and is expected to record each message it handles as a line in a "handled" file of
 * a fresh temporary folder; while a "hold" file exists there, its handler does not return. Several
 * tests bypass the senders and write raw frames over local_socket, so that malformed, partial or
 * silent connections can be checked. Others run an Endpoint inside this process to check direct
 * dispatch, socket file permissions, stale file replacement and handlers that close their own
 * endpoint. The send time-out is global to the process, so TearDown and SendTimeoutFor put the
 * default back for the tests that follow.
 */
#include "platform/ipc/window_messages.h"

#include "platform/ipc/local_socket.h"
#include "platform/ipc/message_frame.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/tests/peer_process.h"
#include "testing/event_loop.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <linux/sockios.h>

#include <thread>

using namespace px::ipc;
using namespace std::chrono_literals;
using local_socket::Clock;
using local_socket::Io;
using px::ipc::testing::eventually;
using px::ipc::testing::fileLines;
using px::ipc::testing::PeerProcess;

namespace {

// The peer's window class, and so the name of its socket file in the runtime folder.
const QString kPeerClass = QStringLiteral("TPX740MonMain");

// A window of class TPX740MonMain in a second process.
class WindowMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh folder per test, so the handled file starts empty.
        folder_ = px::testing::makeTempDir(QStringLiteral("peer"));
        ASSERT_EQ(peer_.start({QStringLiteral("window"), kPeerClass, folder_}), QStringLiteral("ready"));
    }
    void TearDown() override {
        // Removes the hold file first, so that a peer whose handler is held is not left blocked on
        // it.
        release();
        peer_.stop();
        // setSendTimeout changes the time-out for the whole process; without this reset, the
        // five-second test could inherit a shortened value.
        setSendTimeout(kDefaultSendTimeout);
    }

    QString handledPath() const { return folder_ + QStringLiteral("/handled"); }
    // Re-reads the file on each call, so eventually() polls see lines as the peer appends them.
    QStringList handled() const { return fileLines(handledPath()); }
    // While held, the peer's handler does not return.
    void hold() {
        // Only the file's existence matters, so opening it for writing is enough to create it.
        QFile f(folder_ + QStringLiteral("/hold"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void release() { QFile::remove(folder_ + QStringLiteral("/hold")); }

    QString folder_;
    PeerProcess peer_;
};

QByteArray socketFile(const QString& windowClass) {
    // The same path the library builds for an endpoint: runtime folder, '/', class name, in the
    // file system's encoding.
    return QFile::encodeName(runtimeFolder() + QLatin1Char('/') + windowClass);
}

std::span<const std::uint8_t> bytesOf(const QByteArray& b) {
    // A view over b's bytes without a copy; it is valid only while b lives.
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())};
}

// A connection of our own to a window's endpoint, for bytes no sender writes.
local_socket::Fd connectRaw(const QString& windowClass) {
    return local_socket::connectTo(socketFile(windowClass), Clock::now() + 5s);
}

void writeRaw(const QString& windowClass, const QByteArray& bytes) {
    const local_socket::Fd socket = connectRaw(windowClass);
    ASSERT_TRUE(socket.isValid());
    // Io::Done means every byte was written before the five-second deadline.
    ASSERT_EQ(local_socket::writeAll(socket, bytesOf(bytes), Clock::now() + 5s), Io::Done);
}

// True once the endpoint has hung up on `socket` (without a word).
bool hungUp(const local_socket::Fd& socket) {
    frame::Bytes b{};
    std::size_t have = 0;
    // A deadline of now makes the read return at once: Expired while the socket is still open, so
    // the caller keeps polling. Closed with zero bytes means end of file before any reply byte
    // arrived.
    return local_socket::readInto(socket, b, have, Clock::now()) == Io::Closed && have == 0;
}

// True once the other end has read every byte written to `socket` (or has
// closed it, which drops what it left unread): the bytes the kernel still
// holds for it are then none.
bool takenByTheOtherEnd(const local_socket::Fd& socket) {
    int unread = 0;
    // A failed ioctl counts as "not yet", so eventually() keeps asking.
    return ::ioctl(socket.get(), SIOCOUTQ, &unread) == 0 && unread == 0;
}

// Shortens the send time-out of this process for one test.
struct SendTimeoutFor {
    // RAII: the destructor restores kDefaultSendTimeout, not whatever value was set before.
    explicit SendTimeoutFor(std::chrono::milliseconds timeout) { setSendTimeout(timeout); }
    ~SendTimeoutFor() { setSendTimeout(kDefaultSendTimeout); }
};

QByteArray encoded(frame::Kind kind, Message m) {
    // Built through the real encoder, so tests can then cut or corrupt a well-formed frame; for
    // example, left(12) yields a frame shorter than frame::kSize.
    const frame::Bytes raw = frame::encode(frame::Frame{kind, m});
    return QByteArray(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size()));
}

}  // namespace

TEST_F(WindowMessagesTest, SendReturnsOnlyAfterTheReceiversHandlerRan) {
    // deliver() waits for the Reply frame, which the receiver writes only after its handler has
    // returned.
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}), SendResult::Handled);
    // No waiting here: the handler's line must already be written.
    EXPECT_EQ(handled(), QStringList{QStringLiteral("7035 0 0")});

    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_LANGUAGE_CHANGED, 2, -1}), SendResult::Handled);
    // value(1) is the second line; it is an empty string if the peer wrote only one.
    EXPECT_EQ(handled().value(1), QStringLiteral("7037 2 -1"));
}

TEST_F(WindowMessagesTest, PostHandsTheMessageOverWithoutWaitingForTheHandler) {
    hold();
    // For a post, deliver() returns Handled as soon as the frame is written, so this returns true
    // while the handler is still held.
    ASSERT_TRUE(postMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 1, 3}));
    // The handler cannot have finished: it is held until we release it.
    EXPECT_TRUE(handled().isEmpty());
    release();
    EXPECT_TRUE(eventually([&] { return !handled().isEmpty(); }));
    EXPECT_EQ(handled(), QStringList{QStringLiteral("7035 1 3")});
}

TEST_F(WindowMessagesTest, UnknownNumbersAndMalformedFramesAreDropped) {
    // An unknown number is dropped by the receiver unread, but a post does not wait, so it still
    // reports true.
    EXPECT_TRUE(postMessage(kPeerClass, Message{1234, 0, 0}));
    // WM_SYSCOMMAND is not in isKnownMessage's list: the receiver hangs up without a reply,
    // readInto sees Closed, and the send reports Refused.
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SYSCOMMAND, SC_MINIMIZE, 0}), SendResult::Refused);
    QByteArray badMagic = encoded(frame::Kind::Post, Message{WM_MONITOR_EXIT, 0, 0});
    // A wrong first byte makes frame::decode fail.
    badMagic[0] = 'Q';
    writeRaw(kPeerClass, badMagic);
    // Twelve bytes, and then writeRaw's socket closes: the receiver reads Closed before a whole
    // frame arrives and drops it.
    writeRaw(kPeerClass, encoded(frame::Kind::Post, Message{WM_MONITOR_EXIT, 0, 0}).left(12));
    // A Reply frame is never accepted from a sender.
    writeRaw(kPeerClass, encoded(frame::Kind::Reply, Message{WM_MONITOR_EXIT, 0, 0}));
    // A known message afterwards still arrives, and is the only one handled.
    ASSERT_TRUE(postMessage(kPeerClass, Message{WM_MONITOR_EXIT, 0, 0}));
    // Waiting for the post first fixes the order of the two lines the peer writes.
    ASSERT_TRUE(eventually([&] { return !handled().isEmpty(); }));
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_RELOAD_CURRENT_PROFILE, 0, 0}), SendResult::Handled);
    EXPECT_EQ(handled(), (QStringList{QStringLiteral("7036 0 0"), QStringLiteral("7038 0 0")}));
}

TEST_F(WindowMessagesTest, SendToAReceiverThatNeverAnswersTimesOutAfterFiveSeconds) {
    hold();
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}), SendResult::TimedOut);
    // A margin of 100 ms below the five-second default allows for timer granularity.
    EXPECT_GE(waited.elapsed(), 4900);
}

TEST_F(WindowMessagesTest, TheTimeOutCanBeShortened) {
    hold();
    setSendTimeout(std::chrono::milliseconds(200));
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}), SendResult::TimedOut);
    // An explicit time-out takes precedence over the global one for this call.
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}, std::chrono::milliseconds(100)),
              SendResult::TimedOut);
}

TEST_F(WindowMessagesTest, AHandlerThatOutlastsTheTimeOutLeavesTheReceiverAnswering) {
    // The peer's handler takes 100 ms: the sender stops waiting first.
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}, 30ms), SendResult::TimedOut);
    // Its answer then meets a connection the sender has closed, which must
    // not end the receiver.
    ASSERT_TRUE(eventually([&] { return handled().size() == 1; }));
    // A second send still gets Handled, which shows the receiver outlived the write of an answer
    // to a closed connection.
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_LANGUAGE_CHANGED, 0, 0}), SendResult::Handled);
    EXPECT_EQ(handled(), (QStringList{QStringLiteral("7035 0 0"), QStringLiteral("7037 0 0")}));
}

TEST_F(WindowMessagesTest, AFrameMayComeInPiecesAndABrokenConnectionLeavesTheWindowAnswering) {
    const QByteArray settings = encoded(frame::Kind::Send, Message{WM_SETTINGS_APPLIED, 1, 2});
    const QByteArray language = encoded(frame::Kind::Send, Message{WM_LANGUAGE_CHANGED, 3, 4});
    struct Case {
        const char* what;
        std::vector<QByteArray> pieces;  // each written once the receiver has read the one before
        bool answered;
    };
    // Traced: the split frame's first 7 bytes leave readInto Expired until the rest arrives; only
    // the first of several frames is read, so the appended exit message and "xy" are never
    // handled; kSize garbage bytes fail to decode; the 12-byte and empty connections close before
    // a whole frame. With a reload send after each case, the peer writes seven lines.
    const Case cases[] = {
        {"a frame in two pieces", {settings.left(7), settings.mid(7)}, true},
        {"a frame with more after it", {language + encoded(frame::Kind::Send, Message{WM_MONITOR_EXIT, 0, 0}) + "xy"},
         true},
        {"garbage", {QByteArray(frame::kSize, '\xA5')}, false},
        {"a frame cut short", {settings.left(12)}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const local_socket::Fd socket = connectRaw(kPeerClass);
            ASSERT_TRUE(socket.isValid());
            for (const QByteArray& piece : c.pieces) {
                ASSERT_EQ(local_socket::writeAll(socket, bytesOf(piece), Clock::now() + 5s), Io::Done);
                // Each piece must be read before the next is written, so the receiver really gets
                // the frame in separate reads.
                ASSERT_TRUE(eventually([&] { return takenByTheOtherEnd(socket); }));
            }
            if (c.answered) {
                frame::Bytes reply{};
                std::size_t have = 0;
                ASSERT_EQ(local_socket::readInto(socket, reply, have, Clock::now() + 5s), Io::Done);
                // decode takes exactly frame::kSize bytes, as a fixed-extent span.
                const auto answer = frame::decode(std::span<const std::uint8_t, frame::kSize>(reply));
                ASSERT_TRUE(answer);
                EXPECT_EQ(answer->kind, frame::Kind::Reply);
                // One frame per connection: the receiver hangs up after it.
                EXPECT_TRUE(eventually([&] { return hungUp(socket); }));
            }
        }
        EXPECT_EQ(sendMessage(kPeerClass, Message{WM_RELOAD_CURRENT_PROFILE, 0, 0}), SendResult::Handled);
    }
    const QString next = QStringLiteral("7038 0 0");
    EXPECT_EQ(handled(),
              (QStringList{QStringLiteral("7035 1 2"), next, QStringLiteral("7037 3 4"), next, next, next, next}));
}

TEST_F(WindowMessagesTest, FindActivateAndTheNameOfADeadWindow) {
    EXPECT_TRUE(findWindow(kPeerClass));
    EXPECT_TRUE(activateWindow(kPeerClass));
    EXPECT_TRUE(eventually([&] { return handled() == QStringList{QStringLiteral("activate")}; }));

    // The live window keeps its name.
    Endpoint second(kPeerClass);
    // Endpoint::listen calls findWindow first, and the peer's socket still accepts connections.
    EXPECT_FALSE(second.listen());

    // After the owner died its socket file answers nobody, and the name can
    // be taken again.
    peer_.stop();
    EXPECT_FALSE(findWindow(kPeerClass));
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}), SendResult::NoWindow);
    EXPECT_FALSE(postMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}));
    // removeStale deletes the dead file, and this endpoint binds the name again.
    EXPECT_TRUE(second.listen());
    EXPECT_TRUE(findWindow(kPeerClass));
}

TEST(WindowMessages, MessagesToAbsentOrUnnamableWindowsGoNowhere) {
    // The first name is valid but has no window; for the others, endpointFile is expected to be
    // empty, so each call fails without connecting.
    for (const QString& name : {QStringLiteral("TPX740CfgMain"), QString(), QStringLiteral("../TPX740CfgMain"),
                                QStringLiteral("a/b"), QStringLiteral(".hidden")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(findWindow(name));
        EXPECT_FALSE(postMessage(name, Message{WM_MONITOR_EXIT, 0, 0}));
        EXPECT_FALSE(activateWindow(name));
        EXPECT_EQ(sendMessage(name, Message{WM_SETTINGS_APPLIED, 0, 0}), SendResult::NoWindow);
    }
    Endpoint invalid(QStringLiteral("../escape"));
    EXPECT_FALSE(invalid.listen());
}

// dispatchLocally finds own in the process registry, so no socket is used and isKnownMessage is
// not consulted.
TEST(WindowMessages, MessagesToAWindowOfThisProcessAreDispatchedDirectly) {
    Endpoint own(QStringLiteral("TPX740CfgMain"));
    std::vector<std::pair<Message, Qt::HANDLE>> got;
    own.setHandler([&](const Message& m) { got.emplace_back(m, QThread::currentThreadId()); });
    ASSERT_TRUE(own.listen());

    // Sent: handled before the call returns.
    EXPECT_EQ(sendMessage(own.windowClass(), Message{WM_LANGUAGE_CHANGED, 0, 0}), SendResult::Handled);
    // Same thread: the handler has already run, directly, inside sendMessage.
    ASSERT_EQ(got.size(), 1u);

    // Posted: handled later from the event loop, even a number that another
    // process could not send.
    EXPECT_TRUE(postMessage(own.windowClass(), Message{WM_SYSCOMMAND, SC_MINIMIZE, 0}));
    // The post went through a queued invokeMethod, so nothing has run until the event loop turns.
    EXPECT_EQ(got.size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].first, (Message{WM_SYSCOMMAND, SC_MINIMIZE, 0}));

    // Sent from another thread: runs on the window's thread while the sender waits.
    SendResult fromWorker = SendResult::NoWindow;
    bool workerDone = false;
    std::thread worker([&] {
        fromWorker = sendMessage(own.windowClass(), Message{WM_SETTINGS_APPLIED, 7, 8});
        workerDone = true;
    });
    // The worker waits on a semaphore that only the handler's queued call releases; without this
    // event loop, it would wait out its time-out instead.
    EXPECT_TRUE(px::testing::processEventsUntil([&] { return got.size() >= 3; }));
    worker.join();
    EXPECT_TRUE(workerDone);
    EXPECT_EQ(fromWorker, SendResult::Handled);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].first, (Message{WM_SETTINGS_APPLIED, 7, 8}));
    // The handler ran on this thread, the endpoint's own, not on the worker's.
    EXPECT_EQ(got[2].second, QThread::currentThreadId());

    own.close();
    // close() removed the endpoint from the registry and deleted its socket file.
    EXPECT_FALSE(findWindow(QStringLiteral("TPX740CfgMain")));
}

TEST(WindowMessages, ListenReplacesAStaleFileWithOneOnlyTheUserMayUse) {
    const QString windowClass = QStringLiteral("TPX740CfgMain");
    const QByteArray path = socketFile(windowClass);
    // The returned Listening is a temporary, so its socket closes at the end of this statement
    // while the file stays behind.
    ASSERT_TRUE(local_socket::listenAt(path).fd.isValid());  // its owner gone, the file stays
    EXPECT_FALSE(findWindow(windowClass));

    // 0600 right away, whatever the umask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        Endpoint endpoint(windowClass);
        const mode_t previous = ::umask(mask);
        const bool listening = endpoint.listen();
        ::umask(previous);
        ASSERT_TRUE(listening);
        struct stat st {};
        ASSERT_EQ(::lstat(path.constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // The 07777 mask removes the file-type bits before the permission bits are compared.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_TRUE(local_socket::connectTo(path, Clock::now() + 1s).isValid());
        endpoint.close();
        EXPECT_NE(::lstat(path.constData(), &st), 0);
    }

    // close() removes its own file only, not one a successor bound since.
    Endpoint first(windowClass);
    ASSERT_TRUE(first.listen());
    // Deletes first's file out from under it, so the successor can bind the same path.
    local_socket::removeStale(path);
    const local_socket::Listening successor = local_socket::listenAt(path);
    ASSERT_TRUE(successor.fd.isValid());
    // removeIfSame compares against first's own file, so the successor's file survives.
    first.close();
    EXPECT_TRUE(local_socket::connectTo(path, Clock::now() + 1s).isValid());
    // Removes the successor's file so it does not remain in the real runtime folder.
    local_socket::removeIfSame(successor.file);
}

TEST(WindowMessages, AConnectionThatNeverCompletesItsFrameIsDroppedAfterTheTimeOut) {
    // The same time-out governs how long an Endpoint waits for a connection's frame.
    const SendTimeoutFor shortened(200ms);
    Endpoint endpoint(QStringLiteral("TPX740CfgMain"));
    std::vector<Message> got;
    endpoint.setHandler([&](const Message& m) { got.push_back(m); });
    ASSERT_TRUE(endpoint.listen());

    QElapsedTimer waited;
    waited.start();
    const local_socket::Fd silent = connectRaw(endpoint.windowClass());
    const local_socket::Fd halfway = connectRaw(endpoint.windowClass());
    ASSERT_TRUE(silent.isValid());
    ASSERT_TRUE(halfway.isValid());
    const QByteArray post = encoded(frame::Kind::Post, Message{WM_DEVICE_EVENT, 1, 0});
    // Twelve bytes leave have below kSize, so the single-shot timer armed at accept drops this
    // connection too.
    ASSERT_EQ(local_socket::writeAll(halfway, bytesOf(post.left(12)), Clock::now() + 1s), Io::Done);
    // The endpoint's notifiers and timers run on this thread, so events must be processed for the
    // drops to happen.
    EXPECT_TRUE(px::testing::processEventsUntil([&] { return hungUp(silent) && hungUp(halfway); }));
    // Ten milliseconds below 200 allow for timer slack.
    EXPECT_GE(waited.elapsed(), 190);
    EXPECT_TRUE(got.empty());

    writeRaw(endpoint.windowClass(), post);
    EXPECT_TRUE(px::testing::processEventsUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<Message>{(Message{WM_DEVICE_EVENT, 1, 0})});
}

TEST(WindowMessages, AHandlerMayCloseOrDeleteItsEndpointWhileTheSenderWaits) {
    const QString windowClass = QStringLiteral("TPX740CfgMain");
    for (const bool deletes : {false, true}) {
        SCOPED_TRACE(deletes ? "deleted" : "closed");
        auto* endpoint = new Endpoint(windowClass);
        const QPointer<Endpoint> alive(endpoint);
        bool ran = false;
        // endpoint is captured as a raw pointer by value; this handler is the one that deletes or
        // closes it.
        endpoint->setHandler([&ran, endpoint, deletes](const Message&) {
            ran = true;
            if (deletes)
                delete endpoint;
            else
                endpoint->close();
        });
        ASSERT_TRUE(endpoint->listen());

        const local_socket::Fd socket = connectRaw(windowClass);
        ASSERT_TRUE(socket.isValid());
        const frame::Bytes send = frame::encode(frame::Frame{frame::Kind::Send, Message{WM_SETTINGS_APPLIED, 0, 0}});
        ASSERT_EQ(local_socket::writeAll(socket, send, Clock::now() + 1s), Io::Done);
        ASSERT_TRUE(px::testing::processEventsUntil([&] { return ran; }));
        // The window went before it answered: the sender hears nothing.
        frame::Bytes reply{};
        std::size_t have = 0;
        // readFrame sees that the endpoint is gone or its fd was reset, so it writes no reply; the
        // sender reads Closed with no bytes.
        EXPECT_EQ(local_socket::readInto(socket, reply, have, Clock::now() + 1s), Io::Closed);
        EXPECT_EQ(have, 0u);
        EXPECT_EQ(alive.isNull(), deletes);
        EXPECT_FALSE(findWindow(windowClass));
        // Frees the endpoint that was only closed; when it was already deleted, alive.data() is
        // null and the delete does nothing.
        delete alive.data();
    }
}
