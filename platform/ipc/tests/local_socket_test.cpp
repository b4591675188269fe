#include "platform/ipc/local_socket.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

#include <array>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace px::ipc::local_socket;
using namespace std::chrono_literals;

namespace {

QByteArray freshFolder() { return QFile::encodeName(px::testing::makeTempDir(QStringLiteral("sock"))); }

std::span<const std::uint8_t> bytesOf(const QByteArray& b) {
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())};
}

// A connected pair: the sender's end and the listener's.
struct Pair {
    Listening listening;
    Fd client;
    Fd server;
};

Pair connectedPair(const QByteArray& path) {
    Pair p;
    p.listening = listenAt(path);
    p.client = connectTo(path, Clock::now() + 1s);
    p.server = acceptNext(p.listening.fd);  // a local connect is queued by the time it returns
    return p;
}

// Whether a connect to `path` succeeds, when it answers without waiting for
// its deadline: it runs aside with a deadline an hour away, and the test
// waits for its answer as for any other. None when no answer came.
std::optional<bool> answerBeforeTheDeadline(const QByteArray& path) {
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> connected = answer->get_future();
    std::thread([answer, path] { answer->set_value(connectTo(path, Clock::now() + 1h).isValid()); }).detach();
    if (connected.wait_for(10s) != std::future_status::ready) return std::nullopt;
    return connected.get();
}

}  // namespace

TEST(LocalSocket, ConnectsOnlyWhereSomeoneListensAndOtherwiseFailsAtOnce) {
    const QByteArray folder = freshFolder();
    const QByteArray live = folder + "/live";
    const Listening listening = listenAt(live);
    ASSERT_TRUE(listening.fd.isValid());
    const QByteArray stale = folder + "/stale";
    ASSERT_TRUE(listenAt(stale).fd.isValid());  // gone at once; its file stays behind
    const QByteArray plain = folder + "/plain";
    {
        QFile f(QFile::decodeName(plain));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QByteArray tooLong = folder + '/' + QByteArray(120, 'x');

    struct Case {
        const char* what;
        QByteArray path;
        bool answers;
    };
    for (const Case& c : {Case{"a listener", live, true}, Case{"no file", folder + "/none", false},
                          Case{"a file whose listener went", stale, false}, Case{"not a socket", plain, false},
                          Case{"a path too long for an address", tooLong, false}}) {
        SCOPED_TRACE(c.what);
        const std::optional<bool> connected = answerBeforeTheDeadline(c.path);
        ASSERT_TRUE(connected.has_value()) << "waited for its deadline: nobody was there to wait for";
        EXPECT_EQ(*connected, c.answers);
    }
    EXPECT_FALSE(listenAt(live).fd.isValid());  // taken
    EXPECT_FALSE(listenAt(tooLong).fd.isValid());
}

TEST(LocalSocket, AFullQueueIsTriedAgainUntilTheDeadline) {
    const QByteArray path = freshFolder() + "/queue";
    const Listening listening = listenAt(path, 0);  // room for one waiting connection
    ASSERT_TRUE(listening.fd.isValid());
    const Fd waiting = connectTo(path, Clock::now() + 1s);
    ASSERT_TRUE(waiting.isValid());

    const auto start = Clock::now();
    EXPECT_FALSE(connectTo(path, start + 150ms).isValid());
    EXPECT_GE(Clock::now() - start, 150ms);

    // Once the listener takes the waiting one, a sender still trying gets in.
    // The listener's pause is the case itself, not a wait for anything: it
    // lets the sender find the queue full and try again; nothing tells from
    // outside that it is trying. Should a loaded machine start the sender
    // late, it finds room at once and the test still holds.
    Fd accepted;
    std::thread listener([&] {
        std::this_thread::sleep_for(100ms);
        accepted = acceptNext(listening.fd);
    });
    const Fd late = connectTo(path, Clock::now() + 5s);
    listener.join();
    EXPECT_TRUE(accepted.isValid());
    EXPECT_TRUE(late.isValid());
}

TEST(LocalSocket, ReadsAndWritesWaitForTheirBytesUntilTheDeadline) {
    const QByteArray folder = freshFolder();
    Pair p = connectedPair(folder + "/pair");
    ASSERT_TRUE(p.client.isValid());
    ASSERT_TRUE(p.server.isValid());

    std::array<std::uint8_t, 8> buffer{};
    std::size_t have = 0;
    auto start = Clock::now();
    EXPECT_EQ(readInto(p.server, buffer, have, start + 100ms), Io::Expired);
    EXPECT_GE(Clock::now() - start, 100ms);
    EXPECT_EQ(have, 0u);

    // Collected from pieces until whole, and never past the buffer's end.
    // The writer's pause puts the pieces apart in time, so that the read
    // waits in between; it synchronises nothing (a late reader finds both
    // pieces and the result is the same).
    std::thread writer([&] {
        writeAll(p.client, bytesOf("abc"), Clock::now() + 1s);
        std::this_thread::sleep_for(50ms);
        writeAll(p.client, bytesOf("defghXY"), Clock::now() + 1s);
    });
    EXPECT_EQ(readInto(p.server, buffer, have, Clock::now() + 5s), Io::Done);
    writer.join();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), 8), QByteArray("abcdefgh"));
    std::array<std::uint8_t, 2> rest{};
    have = 0;
    EXPECT_EQ(readInto(p.server, rest, have, Clock::now()), Io::Done);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rest.data()), 2), QByteArray("XY"));

    // The peer gone: reading ends, and writing fails without a SIGPIPE.
    p.client.reset();
    have = 0;
    EXPECT_EQ(readInto(p.server, buffer, have, Clock::now() + 1s), Io::Closed);
    EXPECT_EQ(writeAll(p.server, buffer, Clock::now() + 1s), Io::Closed);

    // A peer that reads nothing: the write gives up at the deadline.
    Pair full = connectedPair(folder + "/full");
    ASSERT_TRUE(full.server.isValid());
    const std::vector<std::uint8_t> lots(16 << 20);
    start = Clock::now();
    EXPECT_EQ(writeAll(full.client, lots, start + 100ms), Io::Expired);
    EXPECT_GE(Clock::now() - start, 100ms);
}
