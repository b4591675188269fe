#pragma once
// The messages between the mouse emulator process and the emulated backends
// of the HID and device-notification layers. They travel over local
// SOCK_SEQPACKET sockets in the emulator's folder, one message per packet, so
// a report never arrives in pieces. Numbers are little-endian.
//
// hid.sock, one connection per open handle (or per listing):
//   'E'                          -> 'e' u8 count, count x interface record
//   'O' u8 interface             -> 'o' i32 error, interface record (error 0 only);
//                                   the connection is now a handle
//   'S' report bytes             -> 's' i32 error
//   'G' u8 id, u16 length        -> 'g' i32 error, report bytes (error 0 only)
//   pushed to handles: 'I' report bytes (an input report)
//   The emulator closes every handle when the mouse is unplugged.
// notify.sock: pushed 'A' or 'R' followed by one interface record, for every
//   interface that arrives or leaves.
// control.sock: one text command per message, one text answer ("ok ..." or
//   "error ...").
//
// Interface record: u16 vendor, u16 product, u16 revision, u8 interface
// number, u8 single-interface flag, u16 descriptor length, descriptor bytes.

#include "platform/hid/hardware_ids.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace px::hid::wire {

inline constexpr const char* kHidSocket = "hid.sock";
inline constexpr const char* kNotifySocket = "notify.sock";
inline constexpr const char* kControlSocket = "control.sock";

enum Message : std::uint8_t {
    Enumerate = 'E',
    EnumerateReply = 'e',
    Open = 'O',
    OpenReply = 'o',
    SetFeature = 'S',
    SetFeatureReply = 's',
    GetFeature = 'G',
    GetFeatureReply = 'g',
    Input = 'I',
    Arrival = 'A',
    Removal = 'R',
};

// Large enough for the longest report (4096 bytes) with its framing and for
// a listing of a few interfaces.
inline constexpr std::size_t kMaxMessage = 16384;

// How long a client waits for the emulator's answer before giving up.
inline constexpr std::chrono::milliseconds kReplyTimeout{5000};

struct InterfaceRecord {
    DeviceIdentity identity;  // revision and interface number always present
    std::vector<std::uint8_t> descriptor;
};

void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v);
void appendI32(std::vector<std::uint8_t>& out, std::int32_t v);
void appendRecord(std::vector<std::uint8_t>& out, const InterfaceRecord& record);

// Reads from the front of `in` and advances it; false when `in` is too short.
bool takeI32(std::span<const std::uint8_t>& in, std::int32_t& v);
bool takeRecord(std::span<const std::uint8_t>& in, InterfaceRecord& record);

// The emulated path of an interface ("emulated:if00"); the interface number
// back from a path (-1 when it is not one).
QString interfacePath(std::uint8_t interfaceNumber);
int interfaceNumberOf(const QString& basePath);

// The socket `name` in the emulator's `folder`.
QString socketPath(const QString& folder, const char* name);

// Connects a SOCK_SEQPACKET socket (close-on-exec) to `path`. -1 and an errno
// in `*error` on failure (a path too long for a socket address: ENAMETOOLONG;
// a socket served by a process of another user: EACCES, see
// emulation::acceptPeer).
int connectTo(const QString& path, int* error);

// Sends one message whole. 0 or an errno.
int sendMessage(int fd, std::span<const std::uint8_t> message);

// Waits up to `timeout` for one message (any length up to kMaxMessage).
// 0 and the message in `out`; ETIMEDOUT; ECONNRESET when the peer closed.
int receiveMessage(int fd, std::vector<std::uint8_t>& out, std::chrono::milliseconds timeout);

}  // namespace px::hid::wire
