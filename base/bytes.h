#pragma once
// Little-endian accessors for the fixed byte images that cross files, the
// registry, the mouse and the filter driver. Records keep their exact bytes
// (reserved fields and whatever follows a string terminator included), so
// every field is read and written through these helpers at its offset rather
// than by laying a C++ struct over the buffer.
//
// Fixed offsets are template arguments and are checked against the extent of
// the span at compile time; element access into arrays of sub-records takes a
// run-time index and is checked against the array's length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace px::bytes {

template <class B>
concept ByteType = std::is_same_v<std::remove_const_t<B>, std::uint8_t>;

// --- fixed offsets ---------------------------------------------------------

template <std::size_t Off, ByteType B, std::size_t N>
constexpr std::uint8_t getU8(std::span<B, N> b) {
    static_assert(N != std::dynamic_extent && Off + 1 <= N, "field outside its record");
    return b[Off];
}
template <std::size_t Off, ByteType B, std::size_t N>
constexpr std::int8_t getI8(std::span<B, N> b) {
    return static_cast<std::int8_t>(getU8<Off>(b));
}
template <std::size_t Off, ByteType B, std::size_t N>
constexpr std::uint16_t getU16(std::span<B, N> b) {
    static_assert(N != std::dynamic_extent && Off + 2 <= N, "field outside its record");
    return static_cast<std::uint16_t>(b[Off] | (b[Off + 1] << 8));
}
template <std::size_t Off, ByteType B, std::size_t N>
constexpr std::int16_t getI16(std::span<B, N> b) {
    return static_cast<std::int16_t>(getU16<Off>(b));
}
template <std::size_t Off, ByteType B, std::size_t N>
constexpr std::uint32_t getU32(std::span<B, N> b) {
    static_assert(N != std::dynamic_extent && Off + 4 <= N, "field outside its record");
    return static_cast<std::uint32_t>(b[Off]) | (static_cast<std::uint32_t>(b[Off + 1]) << 8) |
           (static_cast<std::uint32_t>(b[Off + 2]) << 16) | (static_cast<std::uint32_t>(b[Off + 3]) << 24);
}
template <std::size_t Off, ByteType B, std::size_t N>
constexpr std::int32_t getI32(std::span<B, N> b) {
    return static_cast<std::int32_t>(getU32<Off>(b));
}

template <std::size_t Off, std::size_t N>
constexpr void setU8(std::span<std::uint8_t, N> b, std::uint8_t v) {
    static_assert(N != std::dynamic_extent && Off + 1 <= N, "field outside its record");
    b[Off] = v;
}
template <std::size_t Off, std::size_t N>
constexpr void setI8(std::span<std::uint8_t, N> b, std::int8_t v) {
    setU8<Off>(b, static_cast<std::uint8_t>(v));
}
template <std::size_t Off, std::size_t N>
constexpr void setU16(std::span<std::uint8_t, N> b, std::uint16_t v) {
    static_assert(N != std::dynamic_extent && Off + 2 <= N, "field outside its record");
    b[Off] = static_cast<std::uint8_t>(v);
    b[Off + 1] = static_cast<std::uint8_t>(v >> 8);
}
template <std::size_t Off, std::size_t N>
constexpr void setI16(std::span<std::uint8_t, N> b, std::int16_t v) {
    setU16<Off>(b, static_cast<std::uint16_t>(v));
}
template <std::size_t Off, std::size_t N>
constexpr void setU32(std::span<std::uint8_t, N> b, std::uint32_t v) {
    static_assert(N != std::dynamic_extent && Off + 4 <= N, "field outside its record");
    for (std::size_t i = 0; i < 4; ++i) b[Off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
template <std::size_t Off, std::size_t N>
constexpr void setI32(std::span<std::uint8_t, N> b, std::int32_t v) {
    setU32<Off>(b, static_cast<std::uint32_t>(v));
}

// A sub-record at a fixed offset.
template <std::size_t Off, std::size_t Size, ByteType B, std::size_t N>
constexpr std::span<B, Size> field(std::span<B, N> b) {
    static_assert(N != std::dynamic_extent && Off + Size <= N, "field outside its record");
    return b.template subspan<Off, Size>();
}

// Element `index` of an array of `Count` sub-records of `Size` bytes that
// starts at `Off`. An index outside the array is a programming error that must
// never become an out-of-bounds access: it throws.
template <std::size_t Off, std::size_t Size, std::size_t Count, ByteType B, std::size_t N>
constexpr std::span<B, Size> element(std::span<B, N> b, std::size_t index) {
    static_assert(N != std::dynamic_extent && Off + Size * Count <= N, "array outside its record");
    if (index >= Count) throw std::out_of_range("record array index out of range");
    return std::span<B, Size>(b.data() + Off + Size * index, Size);
}

// --- fixed-length UTF-16LE text fields ------------------------------------

// Reads the zero-terminated text of a field of `Chars` characters. A field
// without a terminator yields all `Chars` characters; nothing past the field
// is ever read.
template <std::size_t Off, std::size_t Chars, ByteType B, std::size_t N>
std::u16string getWide(std::span<B, N> b) {
    static_assert(N != std::dynamic_extent && Off + 2 * Chars <= N, "text field outside its record");
    std::u16string s;
    for (std::size_t i = 0; i < Chars; ++i) {
        const auto c = static_cast<char16_t>(b[Off + 2 * i] | (b[Off + 2 * i + 1] << 8));
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

// True when the field holds a terminator inside its array.
template <std::size_t Off, std::size_t Chars, ByteType B, std::size_t N>
constexpr bool wideTerminated(std::span<B, N> b) {
    static_assert(N != std::dynamic_extent && Off + 2 * Chars <= N, "text field outside its record");
    for (std::size_t i = 0; i < Chars; ++i)
        if (b[Off + 2 * i] == 0 && b[Off + 2 * i + 1] == 0) return true;
    return false;
}

// Writes `s` and its terminator; the bytes after the terminator keep their
// values. A text that does not fit with its terminator is refused and the
// field is left as it was.
template <std::size_t Off, std::size_t Chars, std::size_t N>
bool setWide(std::span<std::uint8_t, N> b, std::u16string_view s) {
    static_assert(N != std::dynamic_extent && Off + 2 * Chars <= N, "text field outside its record");
    if (s.size() + 1 > Chars) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        b[Off + 2 * i] = static_cast<std::uint8_t>(s[i]);
        b[Off + 2 * i + 1] = static_cast<std::uint8_t>(s[i] >> 8);
    }
    b[Off + 2 * s.size()] = 0;
    b[Off + 2 * s.size() + 1] = 0;
    return true;
}

// A field whose text has no terminator inside its array gets one in its last
// character (the text loses that character). Returns true when it had to.
template <std::size_t Off, std::size_t Chars, std::size_t N>
bool terminateWide(std::span<std::uint8_t, N> b) {
    static_assert(Chars > 0, "empty text field");
    if (wideTerminated<Off, Chars>(b)) return false;
    b[Off + 2 * (Chars - 1)] = 0;
    b[Off + 2 * (Chars - 1) + 1] = 0;
    return true;
}

// --- owned records and their typed views ------------------------------------
//
// Every record has one view template V<B> over exactly its N bytes; B is
// std::uint8_t for a writable view and const std::uint8_t for a read-only one.
// A view is a cheap handle that works on an owned record and equally on a
// sub-record inside a bigger image (a button record inside a profile), so no
// field is ever copied out to be changed. The owned record, ByteImage<V, N>,
// holds nothing but its bytes and compares byte for byte.

template <class B>
concept Writable = ByteType<B> && !std::is_const_v<B>;

template <template <class> class V, class B, std::size_t N>
class ImageView {
    static_assert(ByteType<B>, "a record view lies over bytes");

public:
    static constexpr std::size_t kSize = N;

    constexpr explicit ImageView(std::span<B, N> b) : b_(b) {}

    constexpr std::span<B, N> bytes() const { return b_; }

    // A writable view is also a read-only one.
    constexpr operator V<const std::uint8_t>() const
        requires Writable<B>
    {
        return V<const std::uint8_t>(b_);
    }

    // Replaces the whole record with another image of the same record.
    constexpr void assign(std::span<const std::uint8_t, N> src) const
        requires Writable<B>
    {
        for (std::size_t i = 0; i < N; ++i) b_[i] = src[i];
    }

protected:
    std::span<B, N> b_;
};

template <template <class> class V, std::size_t N>
struct ByteImage {
    static constexpr std::size_t kSize = N;

    std::array<std::uint8_t, N> raw{};

    std::span<std::uint8_t, N> bytes() { return raw; }
    std::span<const std::uint8_t, N> bytes() const { return raw; }

    V<std::uint8_t> view() { return V<std::uint8_t>(bytes()); }
    V<const std::uint8_t> view() const { return V<const std::uint8_t>(bytes()); }
    // Routines that only read a record take its read-only view, so an owned
    // record can be passed to them as it is.
    operator V<const std::uint8_t>() const { return view(); }

    static ByteImage fromBytes(std::span<const std::uint8_t, N> src) {
        ByteImage r;
        for (std::size_t i = 0; i < N; ++i) r.raw[i] = src[i];
        return r;
    }

    // Takes the leading bytes of a stored image of any length: a shorter
    // image leaves the rest of the record as it was, a longer one contributes
    // only the record's N bytes. Returns the number of bytes taken.
    std::size_t overlay(std::span<const std::uint8_t> src) {
        const std::size_t n = src.size() < N ? src.size() : N;
        for (std::size_t i = 0; i < n; ++i) raw[i] = src[i];
        return n;
    }

    friend bool operator==(const ByteImage&, const ByteImage&) = default;
};

}  // namespace px::bytes
