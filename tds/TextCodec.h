#pragma once

// The text encodings on the wire: UTF-16LE for N-types, login fields and batches; code
// page 1251 for VARCHAR under the server's Cyrillic collation. Our own values are UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tds {

// Invalid UTF-8 becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
// Little-endian bytes (an odd last byte is ignored); a lone surrogate becomes U+FFFD.
std::string utf16leToUtf8(std::span<const std::uint8_t> bytes);
// Characters code page 1251 lacks become '?'.
std::string utf8ToCp1251(std::string_view utf8);
std::string cp1251ToUtf8(std::string_view bytes);

}  // namespace tds
