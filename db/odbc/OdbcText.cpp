/*
 * Converts between UTF-8 and the driver's SQLWCHAR text by way of UTF-16. toWide returns a
 * zero-terminated vector; fromWide takes an explicit count and needs no terminator.
 */
#include "db/odbc/OdbcApi.h"

#include <cstdint>

#include "values/Utf16.h"

namespace db::odbc {

std::vector<SQLWCHAR> toWide(std::string_view utf8) {
    const std::u16string wide = values::utf8ToUtf16(utf8);
    std::vector<SQLWCHAR> out(wide.begin(), wide.end());
    out.push_back(0);
    return out;
}

std::string fromWide(const SQLWCHAR* text, std::size_t count) {
    std::u16string wide;
    wide.reserve(count);
    for (std::size_t i = 0; i < count; ++i) wide += static_cast<char16_t>(text[i]);
    return values::utf16ToUtf8(wide);
}

}  // namespace db::odbc
