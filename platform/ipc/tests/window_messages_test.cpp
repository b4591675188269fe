#include "platform/ipc/window_messages.h"

#include "platform/ipc/message_frame.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/tests/peer_process.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <thread>

using namespace px::ipc;
using px::ipc::testing::eventually;
using px::ipc::testing::fileLines;
using px::ipc::testing::PeerProcess;

namespace {

const QString kPeerClass = QStringLiteral("TPX740MonMain");

// A window of class TPX740MonMain in a second process.
class WindowMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = px::testing::makeTempDir(QStringLiteral("peer"));
        ASSERT_EQ(peer_.start({QStringLiteral("window"), kPeerClass, folder_}), QStringLiteral("ready"));
    }
    void TearDown() override {
        release();
        peer_.stop();
        setSendTimeout(kDefaultSendTimeout);
    }

    QString handledPath() const { return folder_ + QStringLiteral("/handled"); }
    QStringList handled() const { return fileLines(handledPath()); }
    // While held, the peer's handler does not return.
    void hold() {
        QFile f(folder_ + QStringLiteral("/hold"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void release() { QFile::remove(folder_ + QStringLiteral("/hold")); }

    QString folder_;
    PeerProcess peer_;
};

void writeRaw(const QString& windowClass, const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(runtimeFolder() + QLatin1Char('/') + windowClass);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(bytes);
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    socket.disconnectFromServer();
}

QByteArray encoded(frame::Kind kind, Message m) {
    const frame::Bytes raw = frame::encode(frame::Frame{kind, m});
    return QByteArray(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size()));
}

}  // namespace

TEST_F(WindowMessagesTest, SendReturnsOnlyAfterTheReceiversHandlerRan) {
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}), SendResult::Handled);
    // No waiting here: the handler's line must already be written.
    EXPECT_EQ(handled(), QStringList{QStringLiteral("7035 0 0")});

    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_LANGUAGE_CHANGED, 2, -1}), SendResult::Handled);
    EXPECT_EQ(handled().value(1), QStringLiteral("7037 2 -1"));
}

TEST_F(WindowMessagesTest, PostHandsTheMessageOverWithoutWaitingForTheHandler) {
    hold();
    ASSERT_TRUE(postMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 1, 3}));
    // The handler cannot have finished: it is held until we release it.
    EXPECT_TRUE(handled().isEmpty());
    release();
    EXPECT_TRUE(eventually([&] { return !handled().isEmpty(); }));
    EXPECT_EQ(handled(), QStringList{QStringLiteral("7035 1 3")});
}

TEST_F(WindowMessagesTest, UnknownNumbersAndMalformedFramesAreDropped) {
    EXPECT_TRUE(postMessage(kPeerClass, Message{1234, 0, 0}));
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SYSCOMMAND, SC_MINIMIZE, 0}), SendResult::Refused);
    QByteArray badMagic = encoded(frame::Kind::Post, Message{WM_MONITOR_EXIT, 0, 0});
    badMagic[0] = 'Q';
    writeRaw(kPeerClass, badMagic);
    writeRaw(kPeerClass, encoded(frame::Kind::Post, Message{WM_MONITOR_EXIT, 0, 0}).left(12));
    writeRaw(kPeerClass, encoded(frame::Kind::Reply, Message{WM_MONITOR_EXIT, 0, 0}));
    // A known message afterwards still arrives, and is the only one handled.
    ASSERT_TRUE(postMessage(kPeerClass, Message{WM_MONITOR_EXIT, 0, 0}));
    ASSERT_TRUE(eventually([&] { return !handled().isEmpty(); }));
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_RELOAD_CURRENT_PROFILE, 0, 0}), SendResult::Handled);
    EXPECT_EQ(handled(), (QStringList{QStringLiteral("7036 0 0"), QStringLiteral("7038 0 0")}));
}

TEST_F(WindowMessagesTest, SendToAReceiverThatNeverAnswersTimesOutAfterFiveSeconds) {
    hold();
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}), SendResult::TimedOut);
    EXPECT_GE(waited.elapsed(), 4900);
}

TEST_F(WindowMessagesTest, TheTimeOutCanBeShortened) {
    hold();
    setSendTimeout(std::chrono::milliseconds(200));
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}), SendResult::TimedOut);
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}, std::chrono::milliseconds(100)),
              SendResult::TimedOut);
}

TEST_F(WindowMessagesTest, FindActivateAndTheNameOfADeadWindow) {
    EXPECT_TRUE(findWindow(kPeerClass));
    EXPECT_TRUE(activateWindow(kPeerClass));
    EXPECT_TRUE(eventually([&] { return handled() == QStringList{QStringLiteral("activate")}; }));

    // The live window keeps its name.
    Endpoint second(kPeerClass);
    EXPECT_FALSE(second.listen());

    // After the owner died its socket file answers nobody, and the name can
    // be taken again.
    peer_.stop();
    EXPECT_FALSE(findWindow(kPeerClass));
    EXPECT_EQ(sendMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}), SendResult::NoWindow);
    EXPECT_FALSE(postMessage(kPeerClass, Message{WM_SETTINGS_APPLIED, 0, 0}));
    EXPECT_TRUE(second.listen());
    EXPECT_TRUE(findWindow(kPeerClass));
}

TEST(WindowMessages, MessagesToAbsentOrUnnamableWindowsGoNowhere) {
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

TEST(WindowMessages, MessagesToAWindowOfThisProcessAreDispatchedDirectly) {
    Endpoint own(QStringLiteral("TPX740CfgMain"));
    std::vector<std::pair<Message, Qt::HANDLE>> got;
    own.setHandler([&](const Message& m) { got.emplace_back(m, QThread::currentThreadId()); });
    ASSERT_TRUE(own.listen());

    // Sent: handled before the call returns.
    EXPECT_EQ(sendMessage(own.windowClass(), Message{WM_LANGUAGE_CHANGED, 0, 0}), SendResult::Handled);
    ASSERT_EQ(got.size(), 1u);

    // Posted: handled later from the event loop, even a number that another
    // process could not send.
    EXPECT_TRUE(postMessage(own.windowClass(), Message{WM_SYSCOMMAND, SC_MINIMIZE, 0}));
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
    while (got.size() < 3) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(workerDone);
    EXPECT_EQ(fromWorker, SendResult::Handled);
    EXPECT_EQ(got[2].first, (Message{WM_SETTINGS_APPLIED, 7, 8}));
    EXPECT_EQ(got[2].second, QThread::currentThreadId());

    own.close();
    EXPECT_FALSE(findWindow(QStringLiteral("TPX740CfgMain")));
}
