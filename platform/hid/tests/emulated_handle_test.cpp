// A handle of the emulated backend that is kept for feature reports and
// never read: the mouse's input reports pile up in its connection meanwhile.
// The emulator drops a handle whose answer does not fit, so the handle must
// take what piled up before it asks.
#include "platform/hid/emulated_backend.h"
#include "platform/hid/emulator_wire.h"
#include "testing/hid_doubles/fake_sysfs.h"

#include <gtest/gtest.h>

#include <QFile>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace px::hid;

TEST(EmulatedHandle, AKeptHandleFullOfInputReportsStillGetsItsAnswers) {
    const QString folder = px::testing::makeTempDir("emulated");
    const QByteArray socketPath = QFile::encodeName(wire::socketPath(folder, wire::kHidSocket));
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    // The emulator's side, as it behaves: answers and pushed reports never
    // wait for the client.
    std::atomic<int> pushed{0};
    std::atomic<bool> filled{false}, answered{false};
    std::atomic<int> unreadAtRequest{-1};
    std::thread mouse([&] {
        const int c = accept(listener, nullptr, nullptr);
        if (c < 0) return;
        std::vector<std::uint8_t> msg;
        if (wire::receiveMessage(c, msg, wire::kReplyTimeout) == 0 && !msg.empty() && msg[0] == wire::Open) {
            std::vector<std::uint8_t> reply{wire::OpenReply};
            wire::appendI32(reply, 0);
            DeviceIdentity id;
            id.vendorId = 0x1209;
            id.productId = 1;
            id.revision = 0x0100;
            id.interfaceNumber = 0;
            id.singleInterface = true;
            wire::appendRecord(reply, {id, px::hid::testing::kVendor});
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        const std::uint8_t input[] = {wire::Input, 7, 1, 0, 0, 0, 0, 0, 0};
        while (pushed < 100000 && send(c, input, sizeof input, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof input)) ++pushed;
        filled = true;
        if (wire::receiveMessage(c, msg, wire::kReplyTimeout) == 0 && !msg.empty() && msg[0] == wire::SetFeature) {
            // What of the pushed reports the handle had not taken when it asked.
            int unread = -1;
            if (ioctl(c, SIOCOUTQ, &unread) == 0) unreadAtRequest = unread;
            std::vector<std::uint8_t> reply{wire::SetFeatureReply};
            wire::appendI32(reply, 0);
            answered = send(c, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size());
        }
        close(c);  // an answer that did not fit: the handle is dropped
    });

    EmulatedBackend backend(folder);
    int error = 0;
    auto handle = backend.open(wire::interfacePath(0), &error);
    ASSERT_NE(handle, nullptr) << error;
    while (!filled) std::this_thread::yield();
    ASSERT_GT(pushed.load(), 64) << "the connection should have filled up";
    std::vector<std::uint8_t> report(16, 0);
    report[0] = 6;
    EXPECT_EQ(handle->setFeature(report), 0);
    mouse.join();
    EXPECT_EQ(unreadAtRequest.load(), 0) << "the answer would have found the connection full";
    EXPECT_TRUE(answered);
    close(listener);
}
