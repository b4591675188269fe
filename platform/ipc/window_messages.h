#pragma once
// Window messages between Tuner and Sentry.
//
// Each program's main window owns an Endpoint named after its window class
// ("TPX740CfgMain", "TPX740MonMain"): a local socket in the per-user runtime
// folder. The other program finds the window by that name and posts or sends
// a message to it as one fixed-size frame (message number, wParam, lParam):
//   - postMessage hands the frame over and returns at once;
//   - sendMessage waits until the receiver's handler has returned, at most
//     sendTimeout() (5 s), so a receiver that hangs never stalls the sender
//     for longer than that;
//   - activateWindow asks the receiver to bring its window to the front.
// Only the system's own message numbers are taken from another process;
// a frame with any other number, or a malformed frame, is dropped unread.
//
// A message for a window of this very process is dispatched directly, without
// a socket: sent means the handler runs before the call returns (across
// threads the caller waits for the window's thread), posted means it runs
// later from the window's event loop, behind what is already queued.

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace px::ipc {

// The messages the programs exchange.
inline constexpr std::uint32_t WM_SETTINGS_APPLIED = 7035;
inline constexpr std::uint32_t WM_MONITOR_EXIT = 7036;
inline constexpr std::uint32_t WM_LANGUAGE_CHANGED = 7037;
inline constexpr std::uint32_t WM_RELOAD_CURRENT_PROFILE = 7038;
inline constexpr std::uint32_t WM_DEVICE_EVENT = 7524;
inline constexpr std::uint32_t WM_HOOKED_WHEEL = 7624;
// A window's own minimise request (posted to itself only).
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uint32_t SC_MINIMIZE = 0xF020;

struct Message {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::int32_t lParam = 0;

    friend bool operator==(const Message&, const Message&) = default;
};

// True for the message numbers a window accepts from another process.
bool isKnownMessage(std::uint32_t message);

enum class SendResult {
    Handled,   // the receiver's handler ran and returned
    NoWindow,  // no window of that class answers
    TimedOut,  // the receiver did not answer within the time-out
    Refused,   // the receiver dropped the message (unknown number) or went away
};

// A window's message endpoint. Create it with the window's class name,
// give it a handler, then listen().
class Endpoint : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const Message&)>;

    explicit Endpoint(const QString& windowClass, QObject* parent = nullptr);
    ~Endpoint() override;

    // Starts answering under the class name. False when the name is not a
    // valid endpoint name, the runtime folder is unusable, or a live window
    // of that class already answers (a socket left by a dead process is
    // replaced).
    bool listen();
    bool isListening() const;
    void close();

    QString windowClass() const { return windowClass_; }

    // The window procedure: called on the endpoint's thread for every
    // accepted message, posted or sent.
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // Called when another program asks for the window to come to the front.
    void setActivateHandler(std::function<void()> handler) { activateHandler_ = std::move(handler); }

    // Runs the handler for `message` now (used for direct dispatch).
    void dispatch(const Message& message);
    void dispatchActivate();

private:
    struct Connection;
    struct Listener;

    void acceptConnections();
    void readFrame(const std::shared_ptr<Connection>& connection);
    void drop(const std::shared_ptr<Connection>& connection);

    QString windowClass_;
    std::unique_ptr<Listener> listener_;
    Handler handler_;
    std::function<void()> activateHandler_;
};

// FindWindow: true when a window of that class answers.
bool findWindow(const QString& windowClass);

// PostMessage: true when the message was handed to a window of that class.
bool postMessage(const QString& windowClass, const Message& message);

// SendMessage with the process-wide time-out, or with the given one.
SendResult sendMessage(const QString& windowClass, const Message& message);
SendResult sendMessage(const QString& windowClass, const Message& message, std::chrono::milliseconds timeout);

// SetForegroundWindow on another program's window: true when delivered.
bool activateWindow(const QString& windowClass);

// The time-out of sendMessage, 5 s unless a test shortens it.
inline constexpr std::chrono::milliseconds kDefaultSendTimeout{5000};
std::chrono::milliseconds sendTimeout();
void setSendTimeout(std::chrono::milliseconds timeout);

}  // namespace px::ipc
