#include "platform/hid/interface_keeper.h"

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
    bool again = false;
    return searchOnce(accept, use, &again);
}

InterfaceKeeper::Outcome InterfaceKeeper::searchOnce(const Accept& accept, const Use& use, bool* retry) {
    bool fresh = false;
    std::vector<Entry>& list = entries(&fresh);
    Outcome out;
    bool stale = false;  // the listing no longer matches the devices
    int used = 0, gone = 0;
    for (Entry& e : list) {
        if (!accept(e.info)) continue;
        ++out.accepted;
        if (e.handle && e.handle->isGone()) {
            // Unplugged since it was opened, whatever came back in its place.
            e.handle.reset();
            stale = true;
            continue;
        }
        std::unique_ptr<HidHandle> temporary;
        HidHandle* handle = e.handle.get();
        if (!handle) {
            int error = 0;
            temporary = backend_.open(e.info.path, &error);
            if (!temporary) {
                if (isDenial(error)) ++out.denied;
                if (isVanished(error)) stale = true;
                continue;
            }
            handle = temporary.get();
            if (keeping_) e.handle = std::move(temporary);
        }
        ++out.opened;
        ++used;
        const int result = use(e.info, *handle);
        if (result == 0) continue;
        // A handle that failed is not trusted with the next request.
        if (keeping_) e.handle.reset();
        if (result == ENODEV) {
            ++gone;
            stale = true;
        }
    }
    if (!keeping_) {
        entries_.clear();
    } else if (stale) {
        forgetAll();
    }
    // Nothing reached a device, and the devices may have moved since the
    // listing was read: a fresh listing decides.
    *retry = stale && !fresh && used == gone;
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
