#pragma once

// Column and parameter types on the wire (TYPE_INFO) and the values after them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tds/PayloadReader.h"
#include "tds/PayloadWriter.h"
#include "values/Value.h"

namespace tds {

// TYPE_INFO ids.
enum class WireTypeId : std::uint8_t {
    Null = 0x1F,
    Int1 = 0x30,
    Bit = 0x32,
    Int2 = 0x34,
    Int4 = 0x38,
    DateTime4 = 0x3A,
    Float4 = 0x3B,
    Money = 0x3C,
    DateTime = 0x3D,
    Float8 = 0x3E,
    Money4 = 0x7A,
    Int8 = 0x7F,
    Guid = 0x24,
    IntN = 0x26,
    Decimal = 0x37,
    Numeric = 0x3F,
    BitN = 0x68,
    DecimalN = 0x6A,
    NumericN = 0x6C,
    FloatN = 0x6D,
    MoneyN = 0x6E,
    DateTimeN = 0x6F,
    DateN = 0x28,
    TimeN = 0x29,
    DateTime2N = 0x2A,
    DateTimeOffsetN = 0x2B,
    Char = 0x2F,
    VarChar = 0x27,
    Binary = 0x2D,
    VarBinary = 0x25,
    BigVarBinary = 0xA5,
    BigVarChar = 0xA7,
    BigBinary = 0xAD,
    BigChar = 0xAF,
    NVarChar = 0xE7,
    NChar = 0xEF,
    Text = 0x23,
    NText = 0x63,
    Image = 0x22,
};

// A value's type as sent: the id and its length, precision and scale.
struct WireType {
    WireTypeId id = WireTypeId::IntN;
    std::uint32_t maxLength = 4;  // 0xFFFF with a two-byte length: sent in chunks (MAX)
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;

    bool isPlp() const;
    bool isUnicode() const;
};

// The code page 1251 collation with case ignored, accents kept (Cyrillic_General_CI_AS).
inline constexpr std::uint8_t kCollation[5] = {0x19, 0x04, 0xD0, 0x00, 0x00};

// How a result column travels, from the engine's column type ("int", "nvarchar(max)",
// "decimal(10,2)"…) or, without one, from the values of the column.
WireType wireTypeForColumn(const values::Column& column,
                           const std::vector<std::vector<values::Value>>& rows, std::size_t index);
// The type to send back an OUTPUT parameter that came in as `in`.
WireType wireTypeForOutput(const WireType& in);

void writeTypeInfo(PayloadWriter& w, const WireType& type);
// Writes `value` converted to `type`; NULL in that type's way.
void writeValue(PayloadWriter& w, const WireType& type, const values::Value& value);

// A parameter value read off the wire.
struct WireValue {
    WireType type;
    values::Value value;
    std::string sqlType;     // as the client declared it: "int", "nvarchar(12)", "datetime2(7)"
    int subMillisecond = 0;  // DATETIME2/TIME: 100-ns steps beyond the millisecond
};

// Reads TYPE_INFO and the value after it (RPC parameters). Throws ProtocolError on
// malformed or unsupported input.
WireValue readTypedValue(PayloadReader& r);

// Days between 0001-01-01 and 1900-01-01.
inline constexpr std::int64_t kDaysBefore1900 = 693595;

}  // namespace tds
