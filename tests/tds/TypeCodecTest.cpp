// Values on the wire: what the server writes for each column type and what it reads from
// a client's parameters, including the malformed ones.

#include <gtest/gtest.h>

#include "tds/PayloadReader.h"
#include "tds/TextCodec.h"
#include "tds/TypeCodec.h"
#include "tests/tds/TdsTestClient.h"

namespace {

using tdstest::Bytes;
using values::DateTime;
using values::Value;

// Runs one value through tds::writeValue into a fresh writer and returns every byte written, so
// each expectation below checks the length or null prefix as well as the data.
Bytes written(const tds::WireType& type, const Value& v) {
    tds::PayloadWriter w;
    tds::writeValue(w, type, v);
    return w.take();
}

// Milliseconds in a day. A DateTime counts milliseconds from day 0 of the DATETIME range, so kDay
// * 45000 is midnight of day 45000.
constexpr std::int64_t kDay = 86400000;

TEST(TypeCodec, DateTimeTravelsInThreeHundredthsOfASecond) {
    const tds::WireType dt{tds::WireTypeId::DateTimeN, 8, 0, 0};
    struct Case {
        std::int64_t msecs;
        std::int32_t days;
        std::uint32_t ticks;
    };
    const Case cases[] = {
        {0, 0, 0},
        {kDay * 45000 + 997, 45000, 299},  // .997 is tick 299
        {kDay * 45000 + 3, 45000, 1},      // .003
        {kDay * 45000 + 10 * 3600000 + 500, 45000, 10 * 3600 * 300 + 150},
        {kDay * 45000 + kDay - 1, 45001, 0},  // 23:59:59.999 rounds to the next day
        {-kDay + 1000, -1, 300},              // 1899-12-31 00:00:01
    };
    for (const auto& c : cases) {
        tdstest::Encoder e;
        // The expected bytes are a length byte of 8, the days as a little-endian int32 (so day -1
        // is FF FF FF FF), then the ticks.
        e.u8(8).u32(static_cast<std::uint32_t>(c.days)).u32(c.ticks);
        EXPECT_EQ(written(dt, DateTime{c.msecs}), e.b) << c.msecs;
    }
    // A null DATETIMEN is only its length byte, 0.
    EXPECT_EQ(written(dt, Value{}), Bytes{0});
}

TEST(TypeCodec, WritesDecimalDateTextAndBit) {
    // DECIMALN of length 5 is one sign byte (1 = positive, 0 = negative) and a 4-byte
    // little-endian magnitude scaled by 10^scale. 12.34 at scale 2 is 1234 = 0x04D2, -0.5 is 50,
    // and the text "7" is parsed as 700 = 0x02BC.
    const tds::WireType dec{tds::WireTypeId::DecimalN, 5, 5, 2};
    EXPECT_EQ(written(dec, 12.34), (Bytes{5, 1, 0xD2, 0x04, 0, 0}));  // 1234
    EXPECT_EQ(written(dec, -0.5), (Bytes{5, 0, 50, 0, 0, 0}));
    EXPECT_EQ(written(dec, std::string("7")), (Bytes{5, 1, 0xBC, 0x02, 0, 0}));  // 700
    // DATEN is a 3-byte little-endian day count, so 738945 = 0x0B4681 is written as 81 46 0B. The
    // 5000 ms time of day is dropped.
    const tds::WireType date{tds::WireTypeId::DateN, 3, 0, 0};
    // 2024-03-01 is day 738945 from 0001-01-01
    EXPECT_EQ(written(date, DateTime{(738945 - tds::kDaysBefore1900) * kDay + 5000}),
              (Bytes{3, 0x81, 0x46, 0x0B}));
    // VARCHAR has a 2-byte length, then the text converted to CP1251, one byte per letter: Ж=C6,
    // у=F3, к=EA.
    const tds::WireType ansi{tds::WireTypeId::BigVarChar, 10, 0, 0};
    EXPECT_EQ(written(ansi, std::string("Жук")), (Bytes{3, 0, 0xC6, 0xF3, 0xEA}));
    // The 4-byte limit counts UTF-16 bytes, so only the two code units of "Жу" (0x0416, 0x0443)
    // fit.
    const tds::WireType uni{tds::WireTypeId::NVarChar, 4, 0, 0};
    EXPECT_EQ(written(uni, std::string("Жук")), (Bytes{4, 0, 0x16, 0x04, 0x43, 0x04}))
        << "a value longer than the column is cut at its length";
    const tds::WireType bit{tds::WireTypeId::BitN, 1, 0, 0};
    // Any non-zero integer is written as bit 1.
    EXPECT_EQ(written(bit, std::int64_t{5}), (Bytes{1, 1}));
    // A max length of 0xFFFF selects chunked (PLP) form. Null is eight 0xFF bytes. "a" is an
    // 8-byte total of 2, one 4-byte chunk length of 2, the UTF-16 bytes, and a zero 4-byte chunk
    // length as the terminator.
    const tds::WireType plp{tds::WireTypeId::NVarChar, 0xFFFF, 0, 0};
    EXPECT_EQ(written(plp, Value{}), Bytes(8, 0xFF));
    EXPECT_EQ(written(plp, std::string("a")),
              (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 0, 0}));
}

// subMillisecond carries the part of a DATETIME2 value below a millisecond, in 100-ns steps, which
// Value itself does not hold.
struct ReadCase {
    const char* what;
    tdstest::Param param;
    std::string sqlType;
    Value value;
    int subMillisecond = 0;
};

// Each case must be consumed exactly (atEnd), so a reader that stops early or reads too far fails.
// Integer types and bit come back as int64. CP1251 bytes come back as UTF-8 text. 5000 "Я" exceed
// the 4000-character limit, so that value goes as NVARCHAR(MAX) in 1000-byte chunks. In the
// DATETIME2 case, 9971234 steps of 100 ns are 997 ms with 1234 left over.
TEST(TypeCodec, ReadsEveryParameterType) {
    std::string longText;
    for (int i = 0; i < 5000; ++i) longText += "Я";
    const ReadCase cases[] = {
        {"int", tdstest::intParam("", 42), "int", std::int64_t{42}},
        {"negative int", tdstest::intParam("", -7), "int", std::int64_t{-7}},
        {"null int", tdstest::intParam("", std::nullopt), "int", Value{}},
        {"bigint", tdstest::bigintParam("", -(std::int64_t{1} << 40)), "bigint",
         -(std::int64_t{1} << 40)},
        {"float", tdstest::floatParam("", 2.75), "float", 2.75},
        {"bit", tdstest::bitParam("", true), "bit", std::int64_t{1}},
        {"nvarchar", tdstest::nvarcharParam("", std::string("Петров")), "nvarchar(4000)",
         std::string("Петров")},
        {"null nvarchar", tdstest::nvarcharParam("", std::nullopt, 12), "nvarchar(12)", Value{}},
        {"nvarchar(max) in chunks", tdstest::nvarcharParam("", longText, 5000, 1000),
         "nvarchar(max)", longText},
        {"varchar in 1251", tdstest::varcharParam("", Bytes{0xC6, 0xF3, 0xEA}), "varchar(50)",
         std::string("Жук")},
        {"ntext", tdstest::ntextParam("", "текст"), "ntext", std::string("текст")},
        {"datetime .997", tdstest::datetimeParam("", 45000, 299), "datetime",
         DateTime{45000 * kDay + 997}},
        {"datetime2 with 100-ns digits",
         tdstest::datetime2Param("", 738945, (10ull * 3600 + 5) * 10000000 + 9971234),
         "datetime2(7)", DateTime{(738945 - tds::kDaysBefore1900) * kDay + 10 * 3600000 + 5997},
         1234},
        {"decimal", tdstest::decimalParam("", 10, 2, false, 1234), "decimal(10,2)", -12.34},
    };
    for (const auto& c : cases) {
        tds::PayloadReader r(c.param.typeAndValue);
        const tds::WireValue v = tds::readTypedValue(r);
        EXPECT_TRUE(r.atEnd()) << c.what;
        EXPECT_EQ(v.sqlType, c.sqlType) << c.what;
        EXPECT_EQ(v.value, c.value) << c.what;
        EXPECT_EQ(v.subMillisecond, c.subMillisecond) << c.what;
    }
}

TEST(TypeCodec, RefusesMalformedParameters) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The type prefix is the type byte, a 2-byte max length and a 5-byte collation (8 bytes), so
    // bytes 8 to 15 hold the total and byte 16 starts the first chunk's 4-byte length. Setting a
    // high byte to 0x7F makes either one larger than the message.
    auto plp = tdstest::nvarcharParam("", std::string(3000, 'a'), 5000, 1000).typeAndValue;
    plp[8 + 2] = 0x7F;  // the declared total far beyond the message
    auto chunk = tdstest::nvarcharParam("", std::string(3000, 'a'), 5000, 1000).typeAndValue;
    chunk[16 + 1] = 0x7F;  // the first chunk's length beyond the message
    const Case cases[] = {
        {"int of three bytes", {0x26, 4, 3, 1, 2, 3}},
        {"int cut short", {0x26, 4, 4, 1, 2}},
        {"unknown type", {0x99, 1, 1}},
        {"decimal precision 0", {0x6A, 5, 0, 0, 0}},
        {"decimal scale over precision", {0x6A, 5, 5, 6, 0}},
        {"time scale 9", {0x2A, 9, 0}},
        {"nvarchar longer than the message", {0xE7, 20, 0, 0x19, 0x04, 0xD0, 0, 0, 10, 0, 'a', 0}},
        {"chunk total beyond the message", plp},
        {"chunk beyond the message", chunk},
        {"nchar in chunks",
         {0xEF, 0xFF, 0xFF, 0x19, 0x04, 0xD0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ntext longer than the message",
         {0x63, 0, 0, 0, 1, 0x19, 0x04, 0xD0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    // Each case must throw tds::ProtocolError, not some other exception, and must not return a
    // value.
    for (const auto& c : cases) {
        tds::PayloadReader r(c.bytes);
        EXPECT_THROW(tds::readTypedValue(r), tds::ProtocolError) << c.what;
    }
}

TEST(TextCodec, ConvertsCyrillicBothWaysAndMarksWhatCannotBe) {
    // Ё, ж and ё map to A8, E6 and B8 in CP1251. The euro sign exists there (0x88). A character
    // with no CP1251 code, or an invalid UTF-8 byte, becomes '?'.
    EXPECT_EQ(tds::utf8ToCp1251("Ёж ё"), "\xA8\xE6 \xB8");
    EXPECT_EQ(tds::cp1251ToUtf8("\xA8\xE6 \xB8"), "Ёж ё");
    EXPECT_EQ(tds::utf8ToCp1251("a€中b"), "a\x88?b");
    EXPECT_EQ(tds::utf8ToCp1251("bad\xFF"), "bad?");
    // A valid surrogate pair decodes to one character. A high surrogate followed by a
    // non-surrogate becomes U+FFFD, and the unit after it is kept.
    EXPECT_EQ(tds::utf16leToUtf8(Bytes{0x3D, 0xD8, 0x00, 0xDE}), "😀");
    EXPECT_EQ(tds::utf16leToUtf8(Bytes{0x3D, 0xD8, 0x41, 0x00}),
              "\xEF\xBF\xBD"
              "A");
    // A character outside the BMP takes two UTF-16 code units.
    EXPECT_EQ(tds::utf8ToUtf16("😀").size(), 2u);
}

}  // namespace
