#pragma once

// Reads the little-endian fields of a message payload; every read is checked against
// what remains, so a lying length ends in ProtocolError, never a read past the end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tds/ProtocolError.h"

namespace tds {

class PayloadReader {
  public:
    explicit PayloadReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }

    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16() {
        auto b = take(2);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint16_t u16be() {
        auto b = take(2);
        return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    }
    std::uint32_t u32() {
        auto b = take(4);
        return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
               (std::uint32_t{b[3]} << 24);
    }
    std::uint64_t u64() {
        const std::uint64_t lo = u32();
        return lo | (std::uint64_t{u32()} << 32);
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // n bytes, or ProtocolError when fewer remain.
    std::span<const std::uint8_t> take(std::size_t n) {
        if (n > remaining()) throw ProtocolError("message ends inside a field");
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    void skip(std::size_t n) { take(n); }
    // chars UTF-16LE code units as UTF-8.
    std::string utf16(std::size_t chars);
    // A text with a one-byte character count before it.
    std::string bVarchar() { return utf16(u8()); }
    // A text with a two-byte character count before it.
    std::string usVarchar() { return utf16(u16()); }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace tds
