/*
 * Converts between the UTF-8 strings used in code and the UTF-16LE text on the wire, for both the
 * reader and the writer. The writer's length-prefixed forms cut the text to what their count byte
 * or count word can hold.
 */
#include <algorithm>

#include "tds/PayloadReader.h"
#include "tds/PayloadWriter.h"
#include "tds/TextCodec.h"

namespace tds {

std::string PayloadReader::utf16(std::size_t chars) {
    // Compares against remaining()/2 instead of chars*2, so a huge count cannot overflow. For
    // example, 5 chars with 9 bytes left fails because 5 > 4.
    if (chars > remaining() / 2) throw ProtocolError("text runs past the end of the message");
    return utf16leToUtf8(take(chars * 2));
}

std::size_t PayloadWriter::utf16(std::string_view utf8) {
    const std::u16string s = utf8ToUtf16(utf8);
    for (char16_t c : s) u16(static_cast<std::uint16_t>(c));
    return s.size();
}

void PayloadWriter::bVarchar(std::string_view utf8) {
    std::u16string s = utf8ToUtf16(utf8);
    s.resize(std::min<std::size_t>(s.size(), 255));
    u8(static_cast<std::uint8_t>(s.size()));
    for (char16_t c : s) u16(static_cast<std::uint16_t>(c));
}

void PayloadWriter::usVarchar(std::string_view utf8) {
    std::u16string s = utf8ToUtf16(utf8);
    s.resize(std::min<std::size_t>(s.size(), 65535));
    u16(static_cast<std::uint16_t>(s.size()));
    for (char16_t c : s) u16(static_cast<std::uint16_t>(c));
}

}  // namespace tds
