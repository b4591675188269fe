#pragma once
// A backend that passes every call on to another and counts the listings
// and opens: what a search costs, seen from the outside.

#include "platform/hid/hid.h"

namespace px::hid::testing {

class CountingBackend : public HidBackend {
public:
    explicit CountingBackend(HidBackend& inner) : inner_(inner) {}

    std::vector<HidInterfaceInfo> enumerate() override {
        ++listings;
        return inner_.enumerate();
    }
    std::unique_ptr<HidHandle> open(const QString& path, int* error) override {
        ++opens;
        return inner_.open(path, error);
    }

    int listings = 0;
    int opens = 0;

private:
    HidBackend& inner_;
};

}  // namespace px::hid::testing
