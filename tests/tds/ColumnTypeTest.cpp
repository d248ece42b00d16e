// How a result column's type is chosen for the wire.

#include <gtest/gtest.h>

#include "tds/TypeCodec.h"

namespace {

using values::Value;

// Each case gives a column and optional rows and expects a wire type id and maximum length from
// wireTypeForColumn. The last argument, 0, is the same for every case.
TEST(TypeCodec, ColumnTypesFollowTheEngineOrTheValues) {
    struct Case {
        values::Column column;
        std::vector<std::vector<Value>> rows;
        tds::WireTypeId id;
        std::uint32_t length;
    };
    // Builds a column named c. An empty sqlType stands for a column with no declared type, and
    // size defaults to 0.
    auto col = [](values::Type t, std::string sqlType, int size = 0) {
        values::Column c;
        c.name = "c";
        c.type = t;
        c.sqlType = std::move(sqlType);
        c.size = size;
        return c;
    };
    // NVarChar lengths are in bytes, two per character: nvarchar of size 30 gives 60, and size 5
    // with an 8-character value gives 16, so a longer value widens the column. Undeclared columns
    // follow their values: 1 << 40 needs 8 bytes, NULL then 2.5 gives an 8-byte float, only NULLs
    // give a 4-byte int, and 5000 characters give 0xFFFF.
    const Case cases[] = {
        {col(values::Type::Integer, "smallint"), {}, tds::WireTypeId::IntN, 2},
        {col(values::Type::Integer, "bit"), {}, tds::WireTypeId::BitN, 1},
        {col(values::Type::Float, "real"), {}, tds::WireTypeId::FloatN, 4},
        {col(values::Type::DateTime, "date"), {}, tds::WireTypeId::DateN, 3},
        {col(values::Type::Float, "decimal(10,2)"), {}, tds::WireTypeId::DecimalN, 9},
        {col(values::Type::Text, "varchar", 30), {}, tds::WireTypeId::BigVarChar, 30},
        {col(values::Type::Text, "nvarchar", 30), {}, tds::WireTypeId::NVarChar, 60},
        {col(values::Type::Text, "nvarchar(max)"), {}, tds::WireTypeId::NVarChar, 0xFFFF},
        // without a declared type
        {col(values::Type::Integer, ""), {{std::int64_t{1}}}, tds::WireTypeId::IntN, 4},
        {col(values::Type::Integer, ""), {{std::int64_t{1} << 40}}, tds::WireTypeId::IntN, 8},
        {col(values::Type::Null, ""), {{Value{}}, {2.5}}, tds::WireTypeId::FloatN, 8},
        {col(values::Type::Null, ""), {{Value{}}}, tds::WireTypeId::IntN, 4},
        {col(values::Type::Text, "", 10),
         {{std::string(5000, 'x')}},
         tds::WireTypeId::NVarChar,
         0xFFFF},
        {col(values::Type::Text, "nvarchar", 5),
         {{std::string(8, 'x')}},
         tds::WireTypeId::NVarChar,
         16},
    };
    for (const auto& c : cases) {
        const auto t = tds::wireTypeForColumn(c.column, c.rows, 0);
        // The declared type is printed with a failure so the failing case can be found.
        EXPECT_EQ(t.id, c.id) << c.column.sqlType;
        EXPECT_EQ(t.maxLength, c.length) << c.column.sqlType;
    }
}

}  // namespace
