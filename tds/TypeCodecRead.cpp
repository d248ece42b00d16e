// Reading parameter values: TYPE_INFO, then the value in that type's layout.

#include <cmath>
#include <cstring>

#include "tds/TextCodec.h"
#include "tds/TypeCodec.h"

namespace tds {

using values::Value;

namespace {

// Milliseconds in a day; the DateTime values built here count milliseconds with 1900-01-01 as day
// 0.
constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::uint16_t kPlpLength = 0xFFFF;
// A PLP total of all ones means NULL; one less means the total is not known in advance.
constexpr std::uint64_t kPlpNull = ~std::uint64_t{0};
// PLP values: more than this many bytes in all is refused rather than gathered.
constexpr std::uint64_t kMaxPlpBytes = 64ull << 20;

// Reads 1 to 8 bytes as a little-endian two's-complement number, sign-extending when fewer than 8
// bytes end in a byte with its top bit set: {0xFE, 0xFF} gives -2, {0xFE, 0x00} gives 254.
std::int64_t signedOf(std::span<const std::uint8_t> b) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < b.size(); ++i) v |= std::uint64_t{b[i]} << (8 * i);
    if (b.size() < 8 && (b.back() & 0x80) != 0) v |= ~std::uint64_t{0} << (8 * b.size());
    return static_cast<std::int64_t>(v);
}

// Rebuilds the IEEE bits from little-endian bytes: 4 bytes become a float widened to double, and
// any other size is read as 8 bytes.
double floatOf(std::span<const std::uint8_t> b) {
    if (b.size() == 4) {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= std::uint32_t{b[static_cast<std::size_t>(i)]} << (8 * i);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{b[static_cast<std::size_t>(i)]} << (8 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Money is an integer count of ten-thousandths, so a stored 15000 gives 1.5; the 8-byte form sends
// the high 32 bits first, then the low 32, each little-endian.
double moneyOf(std::span<const std::uint8_t> b) {
    if (b.size() == 4) return static_cast<double>(signedOf(b)) / 10000.0;
    // Casting through uint32 drops the sign extension that signedOf adds, so the halves join as
    // raw bits and only the combined 64-bit value carries the sign.
    const auto hi = static_cast<std::uint64_t>(static_cast<std::uint32_t>(signedOf(b.first(4))));
    const auto lo = static_cast<std::uint64_t>(static_cast<std::uint32_t>(signedOf(b.subspan(4))));
    return static_cast<double>(static_cast<std::int64_t>((hi << 32) | lo)) / 10000.0;
}

// SMALLDATETIME is unsigned days and minutes, two bytes each; DATETIME is signed days, then a
// count of three-hundredths of a second since midnight.
values::DateTime legacyDateTime(std::span<const std::uint8_t> b) {
    if (b.size() == 4) {  // SMALLDATETIME: days and minutes
        const std::int64_t days = b[0] | (b[1] << 8);
        const std::int64_t minutes = b[2] | (b[3] << 8);
        return {days * kMsPerDay + minutes * 60000};
    }
    const std::int64_t days = signedOf(b.first(4));
    const std::int64_t ticks = static_cast<std::uint32_t>(signedOf(b.subspan(4)));
    // (ticks*10+1)/3 turns 1/300 s into milliseconds with rounding: 300 ticks give 1000 ms, 1 tick
    // gives 3 ms, and 2 ticks give 7 ms.
    return {days * kMsPerDay + (ticks * 10 + 1) / 3};
}

// Three little-endian bytes of days since 0001-01-01; subtracting kDaysBefore1900 makes 1900-01-01
// day 0, so earlier dates come out negative.
std::int64_t date3(std::span<const std::uint8_t> b) {
    return (std::int64_t{b[0]} | (std::int64_t{b[1]} << 8) | (std::int64_t{b[2]} << 16)) -
           kDaysBefore1900;
}

// The 100-ns steps of a TIME part of `scale` digits.
std::int64_t timeOf(std::span<const std::uint8_t> b, int scale) {
    std::int64_t v = 0;
    for (std::size_t i = 0; i < b.size(); ++i) v |= std::int64_t{b[i]} << (8 * i);
    // Lower scales count coarser units: at scale 3 a raw 1500 is multiplied by 10 four times,
    // giving 15000000 steps, which is 1.5 s.
    for (int i = scale; i < 7; ++i) v *= 10;
    return v;
}

std::size_t timeBytes(int scale) {
    // Scales 0-2 take 3 bytes, 3-4 take 4, and 5-7 take 5.
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// b[0] is the sign byte (0 means negative) and the rest is a little-endian magnitude; digits are
// produced by long division, so no native integer has to hold the 16-byte case.
std::string decimalValueText(std::span<const std::uint8_t> b, int scale) {
    std::vector<std::uint8_t> magnitude(b.begin() + 1, b.end());
    std::string digits;
    bool zero = false;
    // Each pass divides the whole magnitude by 10 in place, from the most significant byte down,
    // and the last remainder is the next digit from the right; the loop runs at least once, so a
    // zero magnitude gives "0".
    while (!zero) {
        unsigned rest = 0;
        zero = true;
        for (auto it = magnitude.rbegin(); it != magnitude.rend(); ++it) {
            const unsigned v = (rest << 8) | *it;
            *it = static_cast<std::uint8_t>(v / 10);
            rest = v % 10;
            if (*it != 0) zero = false;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + rest));
    }
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    if (scale > 0) digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    return b[0] == 0 ? "-" + digits : digits;
}

// A value sent in chunks: total length (or unknown), chunks, a zero-length chunk.
std::optional<std::vector<std::uint8_t>> readPlp(PayloadReader& r) {
    const std::uint64_t total = r.u64();
    if (total == kPlpNull) return std::nullopt;
    // Only a known total is compared with the bytes left in the message; an unknown total skips
    // this check, and the chunks alone decide the length.
    if (total != kPlpNull - 1 && total > r.remaining())
        throw ProtocolError("value longer than its message");
    std::vector<std::uint8_t> data;
    for (;;) {
        const std::uint32_t chunk = r.u32();
        // A zero-length chunk ends the value, so an empty value is the terminator alone.
        if (chunk == 0) break;
        // The limit covers the bytes gathered so far plus the next chunk, so a long run of chunks
        // is refused at 64 MiB whatever total was declared.
        if (data.size() + chunk > kMaxPlpBytes) throw ProtocolError("value over the size limit");
        auto b = r.take(chunk);
        data.insert(data.end(), b.begin(), b.end());
    }
    return data;
}

// Unicode data is UTF-16LE; anything else is decoded as code page 1251.
Value textValue(const std::vector<std::uint8_t>& data, bool unicode) {
    if (unicode) return utf16leToUtf8(data);
    return cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string withLength(const char* name, std::uint32_t length) {
    return std::string(name) + "(" + std::to_string(length) + ")";
}

}  // namespace

// One id byte picks the layout that follows; maxLength starts at 0, so NULL-typed parameters keep
// 0.
WireValue readTypedValue(PayloadReader& r) {
    WireValue out;
    WireType& t = out.type;
    t.id = static_cast<WireTypeId>(r.u8());
    t.maxLength = 0;
    // For types with no length byte, the id alone fixes the size and the bytes are taken directly,
    // so these types cannot carry NULL.
    auto fixed = [&](std::size_t n, const char* sqlType) {
        t.maxLength = static_cast<std::uint32_t>(n);
        out.sqlType = sqlType;
        return r.take(n);
    };
    // a value with a one-byte length that must be 0 (NULL) or one of the type's sizes
    auto byteLen = [&](std::initializer_list<std::size_t> sizes) -> std::span<const std::uint8_t> {
        const std::size_t n = r.u8();
        // An empty span tells every caller the value is NULL, and out.value is then left unset.
        if (n == 0) return {};
        for (auto s : sizes)
            if (s == n) return r.take(n);
        throw ProtocolError("value length " + std::to_string(n) + " does not fit its type");
    };
    switch (t.id) {
        case WireTypeId::Null:
            // A NULL type has no value bytes and is declared as int.
            out.sqlType = "int";
            return out;
        case WireTypeId::Int1:
            // The mask undoes the sign extension, so tinyint stays in 0..255.
            out.value = signedOf(fixed(1, "tinyint")) & 0xFF;
            return out;
        case WireTypeId::Bit:
            out.value = std::int64_t{fixed(1, "bit")[0] != 0};
            return out;
        case WireTypeId::Int2:
            out.value = signedOf(fixed(2, "smallint"));
            return out;
        case WireTypeId::Int4:
            out.value = signedOf(fixed(4, "int"));
            return out;
        case WireTypeId::Int8:
            out.value = signedOf(fixed(8, "bigint"));
            return out;
        case WireTypeId::Float4:
            out.value = floatOf(fixed(4, "real"));
            return out;
        case WireTypeId::Float8:
            out.value = floatOf(fixed(8, "float"));
            return out;
        case WireTypeId::Money4:
            out.value = moneyOf(fixed(4, "smallmoney"));
            return out;
        case WireTypeId::Money:
            out.value = moneyOf(fixed(8, "money"));
            return out;
        case WireTypeId::DateTime4:
            out.value = legacyDateTime(fixed(4, "smalldatetime"));
            return out;
        case WireTypeId::DateTime:
            out.value = legacyDateTime(fixed(8, "datetime"));
            return out;
        case WireTypeId::IntN: {
            t.maxLength = r.u8();
            static const char* names[] = {"", "tinyint", "smallint", "",      "int",
                                          "", "",        "",         "bigint"};
            // A declared length that the table leaves blank (0, 3, 5-7) or one above 8 is named
            // "bigint"; byteLen checks the actual length separately.
            out.sqlType = t.maxLength <= 8 && *names[t.maxLength] ? names[t.maxLength] : "bigint";
            auto b = byteLen({1, 2, 4, 8});
            // A single byte is tinyint, which is unsigned, so it bypasses signedOf: 0xFF gives
            // 255, not -1.
            if (b.size() == 1)
                out.value = std::int64_t{b[0]};
            else if (!b.empty())
                out.value = signedOf(b);
            return out;
        }
        case WireTypeId::BitN: {
            t.maxLength = r.u8();
            out.sqlType = "bit";
            auto b = byteLen({1});
            if (!b.empty()) out.value = std::int64_t{b[0] != 0};
            return out;
        }
        case WireTypeId::FloatN: {
            t.maxLength = r.u8();
            out.sqlType = t.maxLength == 4 ? "real" : "float";
            auto b = byteLen({4, 8});
            if (!b.empty()) out.value = floatOf(b);
            return out;
        }
        case WireTypeId::MoneyN: {
            t.maxLength = r.u8();
            out.sqlType = t.maxLength == 4 ? "smallmoney" : "money";
            auto b = byteLen({4, 8});
            if (!b.empty()) out.value = moneyOf(b);
            return out;
        }
        case WireTypeId::DateTimeN: {
            t.maxLength = r.u8();
            out.sqlType = t.maxLength == 4 ? "smalldatetime" : "datetime";
            auto b = byteLen({4, 8});
            if (!b.empty()) out.value = legacyDateTime(b);
            return out;
        }
        case WireTypeId::DateN: {
            out.sqlType = "date";
            auto b = byteLen({3});
            if (!b.empty()) out.value = values::DateTime{date3(b) * kMsPerDay};
            return out;
        }
        case WireTypeId::TimeN:
        case WireTypeId::DateTime2N:
        case WireTypeId::DateTimeOffsetN: {
            // TIME, DATETIME2 and DATETIMEOFFSET share one layout: a time part sized by scale,
            // then 3 bytes of days for the dated types, then for DATETIMEOFFSET a signed 2-byte
            // offset in minutes.
            t.scale = r.u8();
            if (t.scale > 7) throw ProtocolError("time scale above 7");
            const std::size_t timeLen = timeBytes(t.scale);
            const bool date = t.id != WireTypeId::TimeN;
            const bool offset = t.id == WireTypeId::DateTimeOffsetN;
            out.sqlType = std::string(t.id == WireTypeId::TimeN        ? "time"
                                      : t.id == WireTypeId::DateTime2N ? "datetime2"
                                                                       : "datetimeoffset") +
                          "(" + std::to_string(t.scale) + ")";
            // Besides NULL, only this exact length is accepted: datetime2(7) is 5 + 3 = 8 bytes,
            // datetimeoffset(7) is 10, and time(0) is 3.
            auto b = byteLen({timeLen + (date ? 3 : 0) + (offset ? 2 : 0)});
            if (b.empty()) return out;
            const std::int64_t hundredNs = timeOf(b.first(timeLen), t.scale);
            std::int64_t days = date ? date3(b.subspan(timeLen, 3)) : 0;
            // Whole milliseconds go into the DateTime and the leftover 100-ns steps into
            // subMillisecond: 12:00:00.1234567 at scale 7 is 432001234567 steps, giving 43200123
            // ms and 4567.
            std::int64_t ms = hundredNs / 10000;
            if (offset) {
                // the value is in UTC; the local time adds the offset in minutes
                const auto minutes =
                    static_cast<std::int16_t>(b[timeLen + 3] | (b[timeLen + 4] << 8));
                ms += std::int64_t{minutes} * 60000;
            }
            out.value = values::DateTime{days * kMsPerDay + ms};
            out.subMillisecond = static_cast<int>(hundredNs % 10000);
            return out;
        }
        case WireTypeId::Decimal:
        case WireTypeId::Numeric:
        case WireTypeId::DecimalN:
        case WireTypeId::NumericN: {
            // The declared length byte is stored, but the value's own length byte decides how many
            // bytes follow.
            t.maxLength = r.u8();
            t.precision = r.u8();
            t.scale = r.u8();
            if (t.precision < 1 || t.precision > 38 || t.scale > t.precision)
                throw ProtocolError("decimal precision or scale out of range");
            out.sqlType =
                "decimal(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
            // One sign byte plus 4, 8, 12 or 16 bytes of magnitude.
            auto b = byteLen({5, 9, 13, 17});
            // The conversion goes through decimal text, so the scale is applied to the exact
            // integer before a single conversion to double.
            if (!b.empty()) out.value = std::strtod(decimalValueText(b, t.scale).c_str(), nullptr);
            return out;
        }
        case WireTypeId::Guid: {
            t.maxLength = r.u8();
            out.sqlType = "uniqueidentifier";
            auto b = byteLen({16});
            if (b.empty()) return out;
            // The first three groups are stored little-endian, so bytes 0-3, 4-5 and 6-7 print
            // reversed and the last eight print in order; -1 places a dash, giving 8-4-4-4-12
            // uppercase hex.
            static const int order[] = {3,  2, 1, 0,  -1, 5,  4,  -1, 7,  6,
                                        -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
            std::string text;
            static const char* hex = "0123456789ABCDEF";
            for (int i : order) {
                if (i < 0) {
                    text += '-';
                    continue;
                }
                text += hex[b[static_cast<std::size_t>(i)] >> 4];
                text += hex[b[static_cast<std::size_t>(i)] & 15];
            }
            out.value = text;
            return out;
        }
        case WireTypeId::Char:
        case WireTypeId::VarChar:
        case WireTypeId::Binary:
        case WireTypeId::VarBinary: {
            // Short legacy types have a one-byte maximum, no collation, and a one-byte actual
            // length in which 0 is taken as NULL.
            t.maxLength = r.u8();
            const bool binary = t.id == WireTypeId::Binary || t.id == WireTypeId::VarBinary;
            out.sqlType = withLength(binary ? "varbinary" : "varchar",
                                     std::max<std::uint32_t>(t.maxLength, 1));
            const std::size_t n = r.u8();
            if (n == 0) return out;
            auto b = r.take(n);
            out.value = textValue({b.begin(), b.end()}, false);
            return out;
        }
        case WireTypeId::BigVarChar:
        case WireTypeId::BigChar:
        case WireTypeId::NVarChar:
        case WireTypeId::NChar:
        case WireTypeId::BigVarBinary:
        case WireTypeId::BigBinary: {
            t.maxLength = r.u16();
            const bool binary = t.id == WireTypeId::BigVarBinary || t.id == WireTypeId::BigBinary;
            // Only text types carry the 5-byte collation after the two-byte maximum.
            if (!binary) r.skip(5);  // collation: text comes in the server's
            const bool unicode = t.isUnicode();
            const char* name = binary                        ? "varbinary"
                               : t.id == WireTypeId::NChar   ? "nchar"
                               : t.id == WireTypeId::BigChar ? "char"
                               : unicode                     ? "nvarchar"
                                                             : "varchar";
            // A maximum of 0xFFFF means the value comes in chunks; only the three variable-length
            // types may do this, and they are then declared as (max).
            if (t.maxLength == kPlpLength) {
                if (t.id != WireTypeId::NVarChar && t.id != WireTypeId::BigVarChar &&
                    t.id != WireTypeId::BigVarBinary)
                    throw ProtocolError("a fixed-length type cannot come in chunks");
                out.sqlType = std::string(name) + "(max)";
                auto data = readPlp(r);
                if (data) out.value = textValue(*data, unicode);
                return out;
            }
            out.sqlType = withLength(
                name, std::max<std::uint32_t>(unicode ? t.maxLength / 2 : t.maxLength, 1));
            const std::uint16_t n = r.u16();
            // An actual length of 0xFFFF marks NULL, while 0 is an empty value.
            if (n == 0xFFFF) return out;
            auto b = r.take(n);
            out.value = textValue({b.begin(), b.end()}, unicode);
            return out;
        }
        case WireTypeId::Text:
        case WireTypeId::NText:
        case WireTypeId::Image: {
            // A four-byte maximum, then a collation for text and ntext only, then a four-byte
            // actual length in which all ones marks NULL.
            t.maxLength = r.u32();
            if (t.id != WireTypeId::Image) r.skip(5);
            out.sqlType = t.id == WireTypeId::NText  ? "ntext"
                          : t.id == WireTypeId::Text ? "text"
                                                     : "image";
            const std::uint32_t n = r.u32();
            if (n == 0xFFFFFFFF) return out;
            auto b = r.take(n);
            out.value = textValue({b.begin(), b.end()}, t.id == WireTypeId::NText);
            return out;
        }
    }
    // Any id byte outside the cases above, since every byte value can be cast to WireTypeId, ends
    // here.
    throw ProtocolError("unsupported parameter type " + std::to_string(static_cast<int>(t.id)));
}

}  // namespace tds
