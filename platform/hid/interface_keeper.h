#pragma once
// The interface search of the device layer, with what it found kept from one
// request to the next while somebody tells the keeper of every change of the
// interfaces (the arrival notifier). Listing the interfaces reads several
// sysfs files of every hidraw node, and opening a node reads its report
// descriptor and wakes the device: with the listing and the open handles
// kept, a feature report costs its round trip only, and the search is paid
// once per plug change.
//
// Kept or not, a search decides as a fresh one would:
// - the entries come in listing order, each one that the caller accepts and
//   that opens;
// - an entry that cannot be opened is tried again at the next search (the
//   rule that lets this user open it may come later, without a plug change);
// - a kept handle that fails is closed, and the next search opens its entry
//   again; one that finds its device gone (ENODEV) also drops the listing, so
//   the next search lists afresh. When every handle a search used found its
//   device gone, the mouse may be back under new nodes before the notice has
//   arrived: the search runs once more on a fresh listing (nothing reached a
//   device that is gone, so nothing is sent twice).
//
// Not keeping (the default, for a process that hears of no changes) every
// search lists and opens afresh and closes what it opened.
//
// A held connection ties several requests to one device: a write session
// lives in the mouse and ends when it loses power, so everything sent in a
// session must reach the device that took its opening. Between hold() and
// release() the first searchHeld() goes as a search does and the handles it
// used become the connection; every later searchHeld() uses those handles
// only, kept or not, whatever notices came meanwhile. Once one of them
// found its device gone, the connection is broken and searchHeld() uses
// nothing more: a device plugged back is a new one, outside the session,
// and is left to the searches after release(). Other searches go on as
// before while a connection is held.
//
// Used on one thread (the main thread); a handle lent to `use` is for that
// call only.

#include "platform/hid/hid.h"

#include <functional>
#include <memory>
#include <vector>

namespace px::hid {

class InterfaceKeeper {
public:
    explicit InterfaceKeeper(HidBackend& backend);
    ~InterfaceKeeper();

    HidBackend& backend() { return backend_; }

    void setKeeping(bool on);
    bool keeping() const { return keeping_; }

    // The interfaces changed: the listing and every kept handle go.
    void forgetAll();

    // What one search met.
    struct Outcome {
        int accepted = 0;  // entries the caller accepted
        int opened = 0;    // of them, the ones that opened
        int denied = 0;    // of them, the ones this user may not open (EACCES, EPERM)
    };

    // Calls `use` with each accepted entry that opens, in listing order.
    // `use` returns the errno of what it did with the handle (0 for success).
    using Accept = std::function<bool(const HidInterfaceInfo&)>;
    using Use = std::function<int(const HidInterfaceInfo&, HidHandle&)>;
    // `restart`, when given, is called before a search runs again on a fresh
    // listing, so the caller can drop what the first pass left.
    Outcome search(const Accept& accept, const Use& use, const std::function<void()>& restart = {});

    // Like search(), but each accepted entry is opened afresh and `take` owns
    // the handle (a reader keeps its own, apart from the kept ones).
    using Take = std::function<void(const HidInterfaceInfo&, std::unique_ptr<HidHandle>&)>;
    Outcome searchOwned(const Accept& accept, const Take& take);

    // Whether an errno from an open says this user may not open the node.
    static bool isDenial(int error);

    // Holds nest: the connection lives until the outermost release().
    void hold();
    void release();
    bool holding() const { return holds_ > 0; }
    // Held, and its device went (or nothing took the first held search).
    bool connectionBroken() const { return holding() && connectionFixed_ && connectionBroken_; }
    // search() while no connection is held; see above while one is.
    Outcome searchHeld(const Accept& accept, const Use& use, const std::function<void()>& restart = {});

private:
    struct Entry {
        HidInterfaceInfo info;
        std::shared_ptr<HidHandle> handle;  // kept only while keeping
    };
    // A handle of the held connection. Shared with the listing when kept.
    struct Held {
        HidInterfaceInfo info;
        std::shared_ptr<HidHandle> handle;
        int error = 0;  // of the last request through it
    };
    // The entries: the kept ones, or listed now. `fresh` tells which.
    std::vector<Entry>& entries(bool* fresh);
    // One pass; `retry` tells that a kept listing turned out stale before
    // anything reached a device.
    // `used`, when given, collects the handles `use` was called with.
    Outcome searchOnce(const Accept& accept, const Use& use, bool* retry, std::vector<Held>* used = nullptr);
    Outcome searchConnection(const Accept& accept, const Use& use);
    Outcome searchOwnedOnce(const Accept& accept, const Take& take, bool* retry);

    HidBackend& backend_;
    bool keeping_ = false;
    bool listed_ = false;  // entries_ holds a listing (while keeping)
    std::vector<Entry> entries_;
    int holds_ = 0;
    bool connectionFixed_ = false;  // the first held search has run
    bool connectionBroken_ = false;
    std::vector<Held> connection_;
};

}  // namespace px::hid
