/*
 * Carries out the keeper's searches over a backend's listing. When keeping is on, the listing and
 * opened handles are kept between calls. Each pass gets its entries from entries(), then opens or
 * reuses handles, counts what it met, and marks a kept listing stale when nodes vanish or devices
 * answer ENODEV. A stale kept listing on which nothing reached a device makes the public search
 * run one more pass on a fresh listing. Between hold() and the outermost release(), the handles
 * used by the first searchHeld() become the connection, and later held searches reuse only those.
 */
#include "platform/hid/interface_keeper.h"

#include <algorithm>
#include <cerrno>

namespace px::hid {

namespace {

// Open errors that say the entry's node is not there any more.
bool isVanished(int error) { return error == ENOENT || error == ENODEV || error == ENXIO; }

}  // namespace

InterfaceKeeper::InterfaceKeeper(HidBackend& backend) : backend_(backend) {}

InterfaceKeeper::~InterfaceKeeper() = default;

void InterfaceKeeper::setKeeping(bool on) {
    keeping_ = on;
    if (!on) forgetAll();
}

void InterfaceKeeper::forgetAll() {
    entries_.clear();
    listed_ = false;
}

bool InterfaceKeeper::isDenial(int error) { return error == EACCES || error == EPERM; }

std::vector<InterfaceKeeper::Entry>& InterfaceKeeper::entries(bool* fresh) {
    *fresh = !(keeping_ && listed_);
    if (*fresh) {
        entries_.clear();
        for (HidInterfaceInfo& info : backend_.enumerate()) entries_.push_back(Entry{std::move(info), nullptr});
        listed_ = keeping_;
    }
    return entries_;
}

InterfaceKeeper::Outcome InterfaceKeeper::search(const Accept& accept, const Use& use, const std::function<void()>& restart) {
    bool retry = false;
    const Outcome first = searchOnce(accept, use, &retry);
    if (!retry) return first;
    if (restart) restart();
    // The flag of the second pass is ignored, so a search runs at most two passes.
    bool again = false;
    return searchOnce(accept, use, &again);
}

InterfaceKeeper::Outcome InterfaceKeeper::searchOnce(const Accept& accept, const Use& use, bool* retry, std::vector<Held>* used) {
    bool fresh = false;
    std::vector<Entry>& list = entries(&fresh);
    Outcome out;
    bool stale = false;  // the listing no longer matches the devices
    int usedCount = 0, gone = 0;
    for (Entry& e : list) {
        if (!accept(e.info)) continue;
        ++out.accepted;
        if (e.handle && e.handle->isGone()) {
            // Unplugged since it was opened, whatever came back in its place.
            e.handle.reset();
            stale = true;
            continue;
        }
        std::shared_ptr<HidHandle> handle = e.handle;
        if (!handle) {
            int error = 0;
            handle = backend_.open(e.info.path, &error);
            if (!handle) {
                if (isDenial(error)) ++out.denied;
                if (isVanished(error)) stale = true;
                continue;
            }
            // Without keeping, the handle lives only in this local pointer, or in `used`, and
            // closes with them.
            if (keeping_) e.handle = handle;
        }
        ++out.opened;
        ++usedCount;
        const int result = use(e.info, *handle);
        if (used) used->push_back(Held{e.info, handle, result});
        if (result == 0) continue;
        // A handle that failed is not trusted with the next request.
        if (keeping_) e.handle.reset();
        // Only ENODEV drops the listing; any other error drops only this entry's handle.
        if (result == ENODEV) {
            ++gone;
            stale = true;
        }
    }
    // Without keeping, clearing the entries closes the handles they held.
    if (!keeping_) {
        entries_.clear();
    } else if (stale) {
        forgetAll();
    }
    // Nothing reached a device, and the devices may have moved since the
    // listing was read: a fresh listing decides.
    *retry = stale && !fresh && usedCount == gone;
    return out;
}

void InterfaceKeeper::hold() { ++holds_; }

void InterfaceKeeper::release() {
    // Only the outermost release() ends the connection, and a release() with no hold does nothing.
    if (holds_ == 0 || --holds_ > 0) return;
    // A handle that failed in the session is not trusted with the next
    // request either, as after a failure outside one.
    for (const Held& h : connection_) {
        if (h.error == 0) continue;
        // Entries are matched by pointer: a kept entry shares its handle with the connection.
        for (Entry& e : entries_)
            if (e.handle == h.handle) e.handle.reset();
    }
    connection_.clear();
    connectionFixed_ = false;
    connectionBroken_ = false;
}

InterfaceKeeper::Outcome InterfaceKeeper::searchHeld(const Accept& accept, const Use& use, const std::function<void()>& restart) {
    if (!holding()) return search(accept, use, restart);
    if (connectionFixed_) return searchConnection(accept, use);
    // The first request of the hold finds its device as any search does,
    // a fresh listing included; what it reached is the connection.
    std::vector<Held> used;
    bool retry = false;
    Outcome out = searchOnce(accept, use, &retry, &used);
    if (retry) {
        used.clear();
        if (restart) restart();
        bool again = false;
        out = searchOnce(accept, use, &again, &used);
    }
    connectionFixed_ = true;
    // A connection is broken from the start when nothing was used, or when any used handle met a
    // gone device. Later held searches then send nothing.
    connectionBroken_ = used.empty() || std::any_of(used.begin(), used.end(), [](const Held& h) { return h.error == ENODEV || h.handle->isGone(); });
    connection_ = std::move(used);
    return out;
}

InterfaceKeeper::Outcome InterfaceKeeper::searchConnection(const Accept& accept, const Use& use) {
    Outcome out;
    // A broken connection reports zero accepted and zero opened.
    if (connectionBroken_) return out;
    for (Held& h : connection_) {
        if (!accept(h.info)) continue;
        ++out.accepted;
        // Stops at the first gone device, so no later request of the session reaches a device that
        // came back in its place.
        if (h.handle->isGone()) {
            connectionBroken_ = true;
            break;
        }
        ++out.opened;
        h.error = use(h.info, *h.handle);
        if (h.error == 0) continue;
        if (h.error == ENODEV || h.handle->isGone()) {
            connectionBroken_ = true;
            break;
        }
    }
    return out;
}

InterfaceKeeper::Outcome InterfaceKeeper::searchOwned(const Accept& accept, const Take& take) {
    bool retry = false;
    const Outcome first = searchOwnedOnce(accept, take, &retry);
    if (!retry) return first;
    bool again = false;
    return searchOwnedOnce(accept, take, &again);
}

InterfaceKeeper::Outcome InterfaceKeeper::searchOwnedOnce(const Accept& accept, const Take& take, bool* retry) {
    bool fresh = false;
    std::vector<Entry>& list = entries(&fresh);
    Outcome out;
    bool stale = false;
    for (Entry& e : list) {
        if (!accept(e.info)) continue;
        ++out.accepted;
        int error = 0;
        std::unique_ptr<HidHandle> handle = backend_.open(e.info.path, &error);
        if (!handle) {
            if (isDenial(error)) ++out.denied;
            if (isVanished(error)) stale = true;
            continue;
        }
        ++out.opened;
        take(e.info, handle);
    }
    if (!keeping_) {
        entries_.clear();
    } else if (stale) {
        forgetAll();
    }
    *retry = stale && !fresh && out.opened == 0;
    return out;
}

}  // namespace px::hid
