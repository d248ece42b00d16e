#pragma once

// UTF-8, the text of our own values, to and from UTF-16, the text of the ODBC wide calls
// and of the TDS wire. Broken input never stops a conversion: it becomes U+FFFD.

#include <string>
#include <string_view>

namespace values {

// One code point of `utf8` at `pos`, moving `pos` past it. A broken sequence gives U+FFFD
// and moves past its first byte only, so the bytes after it are read again.
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);

// Code points beyond 16 bits become surrogate pairs.
std::u16string utf8ToUtf16(std::string_view utf8);
// A surrogate without its partner becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace values
