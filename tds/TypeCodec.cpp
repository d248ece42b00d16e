/*
 * Maps engine values and column descriptions onto TDS wire types and writes their TYPE_INFO and
 * value bytes. wireTypeForColumn picks a column's type from its declared SQL type or, failing
 * that, from the values it holds, and wireTypeForOutput turns a client's parameter type into a
 * writable nullable form. writeTypeInfo and writeValue must be given the same WireType, since the
 * length prefixes of one must match the other. Values are converted leniently through the as*
 * helpers, and text goes out as UTF-16LE or code page 1251, in partially length-prefixed form for
 * (max) types.
 */
#include "tds/TypeCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "server/ValueText.h"
#include "tds/TextCodec.h"
#include "values/DateTimeText.h"

namespace tds {

using values::Value;

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::uint32_t kUnicodeMax = 4000;  // characters of NVARCHAR(n)
constexpr std::uint32_t kAnsiMax = 8000;     // bytes of VARCHAR(n)
// A maxLength of 0xFFFF marks a (max) type, sent as partially length-prefixed data.
constexpr std::uint32_t kPlpLength = 0xFFFF;

// Rounds toward negative infinity, unlike '/': floorDiv(-1, kMsPerDay) is -1, so an instant just
// before day 0 falls on the previous day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A double is rounded to nearest and refused when not finite or beyond about 9.2e18, near the
// int64 limit; a string gives its leading integer ("12abc" is 12, "abc" nothing); a DateTime gives
// its day number.
std::optional<std::int64_t> asInteger(const Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d) || std::fabs(*d) > 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(std::llround(*d));
    }
    if (auto s = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        const long long n = std::strtoll(s->c_str(), &end, 10);
        if (end != s->c_str()) return n;
    }
    if (auto t = std::get_if<values::DateTime>(&v)) return floorDiv(t->msecs, kMsPerDay);
    return std::nullopt;
}

// A DateTime becomes a fractional day count through values::toDays; text is read by strtod's
// leading number.
std::optional<double> asDouble(const Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto s = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        const double d = std::strtod(s->c_str(), &end);
        if (end != s->c_str()) return d;
    }
    if (auto t = std::get_if<values::DateTime>(&v)) return values::toDays(*t);
    return std::nullopt;
}

// Numbers are read as day counts through fromDays and text as ISO through parseIso.
std::optional<values::DateTime> asDateTime(const Value& v) {
    if (auto t = std::get_if<values::DateTime>(&v)) return *t;
    if (auto s = std::get_if<std::string>(&v)) return values::parseIso(*s);
    if (auto d = std::get_if<double>(&v)) return values::fromDays(*d);
    if (auto i = std::get_if<std::int64_t>(&v)) return values::fromDays(static_cast<double>(*i));
    return std::nullopt;
}

std::string asText(const Value& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    return server::valueText(v);
}

// "nvarchar(12)" → {"nvarchar", "12"}; "decimal(10,2)" → {"decimal", "10,2"}.
std::pair<std::string, std::string> splitType(const std::string& sqlType) {
    const auto open = sqlType.find('(');
    // With no ')' the arguments run to the end of the string.
    if (open == std::string::npos) return {sqlType, {}};
    const auto close = sqlType.find(')', open);
    return {
        sqlType.substr(0, open),
        sqlType.substr(open + 1, (close == std::string::npos ? sqlType.size() : close) - open - 1)};
}

// The engine's declared column type ("int", "nvarchar(max)"), when it gives one.
template <typename C>
std::string declaredType(const C& column) {
    // Resolved at compile time: a column type without a sqlType member yields an empty string,
    // which makes wireTypeForColumn infer the type.
    if constexpr (requires { column.sqlType; })
        return column.sqlType;
    else
        return {};
}

// Bytes of a DECIMALN value including its sign byte: up to precision 9 the magnitude takes 4
// bytes, up to 19 eight, up to 28 twelve, else sixteen.
std::uint8_t decimalLength(int precision) {
    if (precision <= 9) return 5;
    if (precision <= 19) return 9;
    if (precision <= 28) return 13;
    return 17;
}

WireType intType(std::uint32_t bytes) {
    return {WireTypeId::IntN, bytes, 0, 0};
}

std::size_t utf16Units(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) {
        // A byte that is not a continuation byte starts a character, and a four-byte lead adds one
        // more for the surrogate pair: "a", "é" and one four-byte character give 1 + 1 + 2 = 4.
        if ((c & 0xC0) != 0x80) ++n;
        if ((c & 0xF8) == 0xF0) ++n;  // a surrogate pair
    }
    return n;
}

// A decimal text ("-12.5") as the unsigned magnitude scaled by 10^scale, little-endian
// in `bytes` bytes, and its sign; digits beyond the scale are cut.
bool scaledMagnitude(const std::string& text, int scale, std::vector<std::uint8_t>& bytes) {
    bool negative = false;
    std::string digits;
    int fraction = -1;
    for (char c : text) {
        // A minus counts only before the first digit; other characters such as '+' or spaces are
        // ignored, and an exponent ends the parse.
        if (c == '-' && digits.empty()) {
            negative = true;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else if (c >= '0' && c <= '9') {
            if (fraction >= 0) {
                // Fraction digits past the scale are dropped, not rounded: "1.239" at scale 2
                // gives 123.
                if (fraction >= scale) continue;
                ++fraction;
            }
            digits += c;
        } else if (c == 'e' || c == 'E') {
            break;
        }
    }
    // Pads the fraction out to the scale: "-12.5" at scale 2 gives "1250", "7" gives "700".
    for (int f = std::max(fraction, 0); f < scale; ++f) digits += '0';
    std::fill(bytes.begin(), bytes.end(), 0);
    for (char c : digits) {
        // Multiplies the little-endian number by ten and adds the digit, byte by byte: 1250 ends
        // as E2 04 00 00.
        unsigned carry = static_cast<unsigned>(c - '0');
        for (auto& b : bytes) {
            const unsigned v = b * 10u + carry;
            b = static_cast<std::uint8_t>(v & 0xFF);
            carry = v >> 8;
        }
    }
    return negative;
}

void writeTime(PayloadWriter& w, std::int64_t hundredNs, int scale) {
    // Reduces 100 ns units to units of 10^-scale seconds, so at scale 3 four divisions leave
    // milliseconds; the byte count is 3 up to scale 2, 4 up to 4, else 5.
    for (int i = scale; i < 7; ++i) hundredNs /= 10;
    const int bytes = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
    for (int i = 0; i < bytes; ++i) w.u8(static_cast<std::uint8_t>((hundredNs >> (8 * i)) & 0xFF));
}

void writeDate3(PayloadWriter& w, std::int64_t daysSince1900) {
    // The day count is shifted by kDaysBefore1900 to the base DATE uses, then written low byte
    // first.
    const auto days = static_cast<std::uint32_t>(daysSince1900 + kDaysBefore1900);
    w.u8(static_cast<std::uint8_t>(days & 0xFF));
    w.u8(static_cast<std::uint8_t>((days >> 8) & 0xFF));
    w.u8(static_cast<std::uint8_t>((days >> 16) & 0xFF));
}

void writeCharacters(PayloadWriter& w, const WireType& type, const Value& value) {
    std::vector<std::uint8_t> data;
    const std::string text = asText(value);
    if (type.isUnicode()) {
        // UTF-16 code units go out low byte first.
        for (char16_t c : utf8ToUtf16(text)) {
            data.push_back(static_cast<std::uint8_t>(c & 0xFF));
            data.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    } else {
        // Characters missing from the code page become '?' here.
        const std::string bytes = utf8ToCp1251(text);
        data.assign(bytes.begin(), bytes.end());
    }
    if (type.isPlp()) {
        // PLP layout: total byte length, one chunk with its own length when there is data, then a
        // zero terminator; an empty string is the length 0 and the terminator alone.
        w.u64(data.size());
        if (!data.empty()) {
            w.u32(static_cast<std::uint32_t>(data.size()));
            w.raw(data);
        }
        w.u32(0);
        return;
    }
    // Outside PLP the data is cut to maxLength bytes, and for UTF-16 rounded down to an even count
    // so no half code unit is sent.
    std::size_t n = std::min<std::size_t>(data.size(), type.maxLength);
    if (type.isUnicode()) n &= ~std::size_t{1};
    w.u16(static_cast<std::uint16_t>(n));
    w.raw(std::span(data).first(n));
}

}  // namespace

bool WireType::isPlp() const {
    switch (id) {
        case WireTypeId::NVarChar:
        case WireTypeId::BigVarChar:
        case WireTypeId::BigVarBinary:
            // Only these three variable types can be PLP, and only with the 0xFFFF length.
            return maxLength == kPlpLength;
        default:
            return false;
    }
}

bool WireType::isUnicode() const {
    return id == WireTypeId::NVarChar || id == WireTypeId::NChar || id == WireTypeId::NText;
}

WireType wireTypeForColumn(const values::Column& column,
                           const std::vector<std::vector<values::Value>>& rows, std::size_t index) {
    auto [base, args] = splitType(declaredType(column));
    // A declared type wins; otherwise column.type decides, and when that is Null, the first row
    // value that is an integer, double, string or DateTime decides.
    if (base.empty()) {
        // no declared type: the values decide
        values::Type t = column.type;
        if (t == values::Type::Null) {
            for (const auto& row : rows) {
                if (index >= row.size()) continue;
                const Value& v = row[index];
                if (std::holds_alternative<std::int64_t>(v)) t = values::Type::Integer;
                if (std::holds_alternative<double>(v)) t = values::Type::Float;
                if (std::holds_alternative<std::string>(v)) t = values::Type::Text;
                if (std::holds_alternative<values::DateTime>(v)) t = values::Type::DateTime;
                if (t != values::Type::Null) break;
            }
        }
        switch (t) {
            case values::Type::Null:
                // A column holding only nulls is sent as int.
                base = "int";
                break;
            case values::Type::Integer: {
                base = "int";
                for (const auto& row : rows) {
                    if (index >= row.size()) continue;
                    auto n = asInteger(row[index]);
                    // A single value outside int32 range, such as 3000000000, widens the whole
                    // column to bigint.
                    if (n && (*n > std::numeric_limits<std::int32_t>::max() ||
                              *n < std::numeric_limits<std::int32_t>::min()))
                        base = "bigint";
                }
                break;
            }
            case values::Type::Float:
                base = "float";
                break;
            case values::Type::DateTime:
                base = "datetime";
                break;
            case values::Type::Text:
                base = "nvarchar";
                break;
        }
    }
    if (base == "int") return intType(4);
    if (base == "bigint") return intType(8);
    if (base == "smallint") return intType(2);
    if (base == "tinyint") return intType(1);
    if (base == "bit") return {WireTypeId::BitN, 1, 0, 0};
    if (base == "float") return {WireTypeId::FloatN, 8, 0, 0};
    if (base == "real") return {WireTypeId::FloatN, 4, 0, 0};
    if (base == "datetime" || base == "smalldatetime" || base == "datetime2")
        return {WireTypeId::DateTimeN, 8, 0, 0};
    if (base == "date") return {WireTypeId::DateN, 3, 0, 0};
    if (base == "decimal" || base == "numeric" || base == "money") {
        int precision = 18, scale = 0;
        if (base == "money") precision = 19, scale = 4;
        // "decimal(10,2)" sets both, "decimal(10)" leaves scale at its default, and unreadable
        // arguments keep both defaults; the clamps then keep precision within 1 to 38 and scale
        // within 0 to precision.
        if (!args.empty()) std::sscanf(args.c_str(), "%d,%d", &precision, &scale);
        precision = std::clamp(precision, 1, 38);
        scale = std::clamp(scale, 0, precision);
        return {WireTypeId::DecimalN, decimalLength(precision),
                static_cast<std::uint8_t>(precision), static_cast<std::uint8_t>(scale)};
    }
    // text: the declared length, widened when a value is longer
    const bool unicode = base != "varchar" && base != "char" && base != "text";
    // Any base not matched above lands here, so an unknown type is sent as NVARCHAR; only varchar,
    // char and text use the code page.
    const bool max = args == "max" || base == "ntext" || base == "text";
    std::size_t longest = 0;
    for (const auto& row : rows) {
        if (index >= row.size() || std::holds_alternative<std::monostate>(row[index])) continue;
        const std::string text = asText(row[index]);
        // Length is counted in UTF-16 units for Unicode and in CP1251 bytes otherwise, matching
        // the limits 4000 and 8000.
        longest = std::max(longest, unicode ? utf16Units(text) : utf8ToCp1251(text).size());
    }
    const std::size_t limit = unicode ? kUnicodeMax : kAnsiMax;
    std::size_t declared = column.size > 0 ? static_cast<std::size_t>(column.size) : 0;
    // column.size gives the declared length, overridden by a numeric argument, and none at all
    // means the limit; "nvarchar(10)" with a 12-unit value gives chars 12 and maxLength 24, while
    // a 5000-unit value exceeds 4000 and goes PLP.
    if (!args.empty() && !max) declared = std::strtoul(args.c_str(), nullptr, 10);
    if (declared == 0) declared = limit;
    const std::size_t chars = std::max(declared, longest);
    const WireTypeId id = unicode ? WireTypeId::NVarChar : WireTypeId::BigVarChar;
    if (max || chars > limit) return {id, kPlpLength, 0, 0};
    return {id, static_cast<std::uint32_t>(unicode ? chars * 2 : chars), 0, 0};
}

// Fixed-length types become their nullable forms, lengths, precisions and scales are kept, and any
// other id falls back to an 8-byte FLOATN.
WireType wireTypeForOutput(const WireType& in) {
    switch (in.id) {
        case WireTypeId::Int1:
            return intType(1);
        case WireTypeId::Int2:
            return intType(2);
        case WireTypeId::Int4:
            return intType(4);
        case WireTypeId::Int8:
            return intType(8);
        case WireTypeId::IntN:
            return intType(in.maxLength);
        case WireTypeId::Bit:
        case WireTypeId::BitN:
            return {WireTypeId::BitN, 1, 0, 0};
        case WireTypeId::Float4:
            return {WireTypeId::FloatN, 4, 0, 0};
        case WireTypeId::FloatN:
            return {WireTypeId::FloatN, in.maxLength, 0, 0};
        case WireTypeId::DateTime:
        case WireTypeId::DateTime4:
        case WireTypeId::DateTimeN:
            return {WireTypeId::DateTimeN, 8, 0, 0};
        case WireTypeId::DateN:
            return {WireTypeId::DateN, 3, 0, 0};
        case WireTypeId::DateTime2N:
            return {WireTypeId::DateTime2N, 0, 0, in.scale};
        case WireTypeId::Decimal:
        case WireTypeId::Numeric:
        case WireTypeId::DecimalN:
        case WireTypeId::NumericN:
            return {WireTypeId::DecimalN, decimalLength(in.precision), in.precision, in.scale};
        case WireTypeId::NVarChar:
        case WireTypeId::NChar:
            return {WireTypeId::NVarChar, in.maxLength, 0, 0};
        case WireTypeId::NText:
            return {WireTypeId::NVarChar, kPlpLength, 0, 0};
        case WireTypeId::BigVarChar:
        case WireTypeId::BigChar:
            return {WireTypeId::BigVarChar, in.maxLength, 0, 0};
        case WireTypeId::Text:
            return {WireTypeId::BigVarChar, kPlpLength, 0, 0};
        case WireTypeId::Char:
        case WireTypeId::VarChar:
            // A zero length is raised to 1.
            return {WireTypeId::BigVarChar, std::max<std::uint32_t>(in.maxLength, 1), 0, 0};
        default:
            return {WireTypeId::FloatN, 8, 0, 0};
    }
}

// Every WireType returned by wireTypeForColumn and wireTypeForOutput has a case here; any other id
// throws std::logic_error.
void writeTypeInfo(PayloadWriter& w, const WireType& type) {
    w.u8(static_cast<std::uint8_t>(type.id));
    switch (type.id) {
        case WireTypeId::IntN:
        case WireTypeId::BitN:
        case WireTypeId::FloatN:
        case WireTypeId::DateTimeN:
            w.u8(static_cast<std::uint8_t>(type.maxLength));
            break;
        case WireTypeId::DecimalN:
            w.u8(static_cast<std::uint8_t>(type.maxLength));
            w.u8(type.precision);
            w.u8(type.scale);
            break;
        case WireTypeId::DateN:
            // DATEN has a fixed length and carries nothing more.
            break;
        case WireTypeId::DateTime2N:
            w.u8(type.scale);
            break;
        case WireTypeId::NVarChar:
        case WireTypeId::BigVarChar:
            w.u16(static_cast<std::uint16_t>(type.maxLength));
            // Character types carry the collation after their maximum length.
            w.raw(kCollation);
            break;
        default:
            throw std::logic_error("no writer for this type");
    }
}

void writeValue(PayloadWriter& w, const WireType& type, const Value& value) {
    // A NULL and a value the lenient conversions cannot read, such as "abc" for an int column, are
    // both written as NULL.
    const bool null = std::holds_alternative<std::monostate>(value);
    switch (type.id) {
        case WireTypeId::IntN:
        case WireTypeId::BitN: {
            auto n = null ? std::nullopt : asInteger(value);
            // A zero length byte is the NULL of these nullable types.
            if (!n) return w.u8(0);
            w.u8(static_cast<std::uint8_t>(type.maxLength));
            if (type.id == WireTypeId::BitN) return w.u8(*n != 0 ? 1 : 0);
            for (std::uint32_t i = 0; i < type.maxLength; ++i)
                w.u8(static_cast<std::uint8_t>((static_cast<std::uint64_t>(*n) >> (8 * i)) & 0xFF));
            return;
        }
        case WireTypeId::FloatN: {
            auto d = null ? std::nullopt : asDouble(value);
            if (!d) return w.u8(0);
            w.u8(static_cast<std::uint8_t>(type.maxLength));
            // A 4-byte FLOATN narrows the double to float before copying its bits.
            if (type.maxLength == 4) {
                const auto f = static_cast<float>(*d);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                return w.u32(bits);
            }
            std::uint64_t bits;
            std::memcpy(&bits, &*d, 8);
            return w.u64(bits);
        }
        case WireTypeId::DateTimeN: {
            auto t = null ? std::nullopt : asDateTime(value);
            if (!t) return w.u8(0);
            // 1/300 s ticks, rounded as the server stores them (.997, .000, .003, .007)
            const std::int64_t days = floorDiv(t->msecs, kMsPerDay);
            const std::int64_t ms = t->msecs - days * kMsPerDay;
            // Rounds to the nearest tick: 999 ms gives (2997 + 5) / 10 = 300 ticks; at
            // 23:59:59.999, ms 86399999 gives 25920000 ticks, a full day, so it rolls to tick 0 of
            // the next day.
            std::int64_t ticks = (ms * 3 + 5) / 10;
            std::int64_t day = days;
            if (ticks >= 300LL * 86400) ticks -= 300LL * 86400, ++day;
            w.u8(8);
            w.i32(static_cast<std::int32_t>(day));
            return w.u32(static_cast<std::uint32_t>(ticks));
        }
        case WireTypeId::DateN: {
            auto t = null ? std::nullopt : asDateTime(value);
            if (!t) return w.u8(0);
            w.u8(3);
            return writeDate3(w, floorDiv(t->msecs, kMsPerDay));
        }
        case WireTypeId::DateTime2N: {
            auto t = null ? std::nullopt : asDateTime(value);
            if (!t) return w.u8(0);
            const std::int64_t days = floorDiv(t->msecs, kMsPerDay);
            const std::int64_t ms = t->msecs - days * kMsPerDay;
            const int scale = std::min<int>(type.scale, 7);
            // The length counts the time bytes for the scale plus three date bytes; time precedes
            // date, and ms * 10000 leaves the digits below a millisecond at zero.
            w.u8(static_cast<std::uint8_t>((scale <= 2 ? 3 : scale <= 4 ? 4 : 5) + 3));
            writeTime(w, ms * 10000, scale);
            return writeDate3(w, days);
        }
        case WireTypeId::DecimalN: {
            if (null) return w.u8(0);
            std::string text;
            if (auto d = std::get_if<double>(&value)) {
                char buf[64];
                // A double is printed rounded to the scale, 1.5 at scale 2 as "1.50", which gives
                // the magnitude 150.
                std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(type.scale), *d);
                text = buf;
            } else {
                text = asText(value);
            }
            // The magnitude excludes the sign byte, which is 1 for positive and 0 for negative.
            std::vector<std::uint8_t> magnitude(type.maxLength - 1);
            const bool negative = scaledMagnitude(text, type.scale, magnitude);
            w.u8(static_cast<std::uint8_t>(type.maxLength));
            w.u8(negative ? 0 : 1);
            return w.raw(magnitude);
        }
        case WireTypeId::NVarChar:
        case WireTypeId::BigVarChar:
            if (null) {
                // A PLP NULL is the all-ones 8-byte length; otherwise the NULL is the 0xFFFF
                // two-byte length.
                if (type.isPlp()) return w.u64(~std::uint64_t{0});
                return w.u16(0xFFFF);
            }
            return writeCharacters(w, type, value);
        default:
            throw std::logic_error("no writer for this type");
    }
}

}  // namespace tds
