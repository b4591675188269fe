#pragma once
// Shared by the record tests: plants a value at an absolute offset of a
// record's bytes and checks that the accessor finds it there and that the
// setter writes exactly those bytes and no other.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace px::testing {

// Writes `value` little-endian into `width` bytes at `off`.
template <std::size_t N>
void putLE(std::array<std::uint8_t, N>& raw, std::size_t off, std::int64_t value, int width) {
    for (int i = 0; i < width; ++i) raw.at(off + i) = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

template <class Record>
struct FieldCase {
    using Ro = decltype(std::declval<const Record&>().view());
    using Rw = decltype(std::declval<Record&>().view());
    const char* name;
    std::size_t offset;  // absolute, inside the record
    int width;
    std::int64_t value;
    std::function<std::int64_t(Ro)> get;
    std::function<void(Rw, std::int64_t)> set;
};

template <class Record>
void checkGoldenOffsets(const std::vector<FieldCase<Record>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto planted = std::make_unique<Record>();
        putLE(planted->raw, c.offset, c.value, c.width);
        EXPECT_EQ(c.get(std::as_const(*planted).view()), c.value);

        auto written = std::make_unique<Record>();
        c.set(written->view(), c.value);
        EXPECT_TRUE(*written == *planted);
    }
}

}  // namespace px::testing
