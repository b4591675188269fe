#include "platform/keytrap/hook_channel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace px::keytrap {
namespace {

thread_local const KeyStates* tCurrentKeys = nullptr;
thread_local int tDeliveryDepth = 0;

// The receiver of a delivery that is running must not be deleted under it;
// a receiver of another thread can only be deleted by its own thread.
void disposeReceiver(QObject* receiver) {
    if (receiver == nullptr) return;
    if (receiver->thread() == QThread::currentThread() && tDeliveryDepth == 0)
        delete receiver;
    else
        receiver->deleteLater();
}

}  // namespace

struct HookChannel::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    KeyTrapHookProc proc = nullptr;
    void* context = nullptr;
    QObject* receiver = nullptr;  // lives in the enabling thread
    std::uint64_t generation = 0;
    bool enabled = false;
    int callbacksRunning = 0;
    std::thread::id callbackThread{};
    int interruptions = 0;
    std::uint64_t nextId = 0;
    std::uint64_t waitingId = 0;  // the event whose verdict is awaited; 0 = none
    bool answered = false;
    bool verdict = false;
};

HookChannel::HookChannel() : shared_(std::make_shared<Shared>()) {}

HookChannel::~HookChannel() { disable(); }

void HookChannel::enable(KeyTrapHookProc proc, void* context) {
    disable();
    auto* receiver = new QObject;
    std::lock_guard lock(shared_->mutex);
    shared_->proc = proc;
    shared_->context = context;
    shared_->receiver = receiver;
    shared_->enabled = proc != nullptr;
    ++shared_->generation;
    shared_->changed.notify_all();
}

void HookChannel::disable() {
    QObject* old = nullptr;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->enabled = false;
        shared_->proc = nullptr;
        shared_->context = nullptr;
        ++shared_->generation;
        old = std::exchange(shared_->receiver, nullptr);
        shared_->changed.notify_all();
        // A callback running on another thread finishes before we return; one
        // running on this thread is our caller and sees the new generation.
        if (shared_->callbacksRunning > 0 && shared_->callbackThread != std::this_thread::get_id())
            shared_->changed.wait(lock, [&] { return shared_->callbacksRunning == 0; });
    }
    disposeReceiver(old);
}

bool HookChannel::enabled() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->enabled;
}

std::uint64_t HookChannel::queueLocked(std::uint32_t message, const Record& record, const KeyStates& keys,
                                       bool wantsVerdict) {
    const std::uint64_t id = ++shared_->nextId;
    const std::uint64_t generation = shared_->generation;
    std::shared_ptr<Shared> shared = shared_;
    QMetaObject::invokeMethod(
        shared_->receiver,
        [shared, generation, id, message, record, keys, wantsVerdict] {
            deliver(shared, generation, id, wantsVerdict, message, record, keys);
        },
        Qt::QueuedConnection);
    return id;
}

void HookChannel::post(std::uint32_t message, const Record& record, const KeyStates& keys) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->enabled || shared_->receiver == nullptr) return;
    queueLocked(message, record, keys, false);
}

bool HookChannel::postAndWait(std::uint32_t message, const Record& record, std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->enabled || shared_->receiver == nullptr || shared_->interruptions > 0) return false;
    const std::uint64_t generation = shared_->generation;
    const std::uint64_t id = queueLocked(message, record, KeyStates{}, true);
    shared_->waitingId = id;
    shared_->answered = false;
    shared_->changed.wait_for(lock, timeout, [&] {
        return shared_->answered || shared_->generation != generation || shared_->interruptions > 0;
    });
    const bool swallowed = shared_->answered && shared_->verdict;
    shared_->waitingId = 0;
    shared_->answered = false;
    return swallowed;
}

void HookChannel::deliverQueued() {
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        receiver = shared_->receiver;
    }
    // Only this channel's deliveries are queued for its receiver. One that
    // re-enables the channel disposes of the receiver later, not under us.
    if (receiver == nullptr || receiver->thread() != QThread::currentThread()) return;
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

void HookChannel::interruptWaits() {
    std::lock_guard lock(shared_->mutex);
    ++shared_->interruptions;
    shared_->changed.notify_all();
}

void HookChannel::resumeWaits() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->interruptions > 0) --shared_->interruptions;
}

const KeyStates* HookChannel::currentKeyStates() { return tCurrentKeys; }

void HookChannel::deliver(const std::shared_ptr<Shared>& shared, std::uint64_t generation, std::uint64_t id,
                          bool wantsVerdict, std::uint32_t message, const Record& record, const KeyStates& keys) {
    std::unique_lock lock(shared->mutex);
    if (!shared->enabled || shared->generation != generation) return;
    // An event whose wait is over has already passed; a callback told of it
    // now would act on an event it can no longer swallow.
    if (wantsVerdict && shared->waitingId != id) return;
    const KeyTrapHookProc proc = shared->proc;
    void* const context = shared->context;
    ++shared->callbacksRunning;
    shared->callbackThread = std::this_thread::get_id();
    lock.unlock();

    bool blocked = false;
    const KeyStates* const outerKeys = tCurrentKeys;
    tCurrentKeys = &keys;
    ++tDeliveryDepth;
    const void* data = std::visit([](const auto& r) -> const void* { return &r; }, record);
    proc(context, 0, message, data, &blocked);
    --tDeliveryDepth;
    tCurrentKeys = outerKeys;

    lock.lock();
    --shared->callbacksRunning;
    if (shared->waitingId == id) {
        shared->answered = true;
        shared->verdict = blocked;
    }
    shared->changed.notify_all();
}

}  // namespace px::keytrap
