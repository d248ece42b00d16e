// DATETIME as SQL Server keeps it, in steps of 1/300 s, and DATETIME2 parameters beside
// it: compared exactly from compatibility level 130 on, as a DATETIME below it.

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "values/DateTimeText.h"

namespace servertest {
namespace {

using values::Value;

class DateTimeTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        run("CREATE TABLE stamp (id int PRIMARY KEY, at datetime, day date)");
    }
    std::string stored(int id) {
        return rowTexts(rows("SELECT at FROM stamp WHERE id = ?", {std::int64_t{id}})).at(0);
    }
    // a DATETIME2(7) parameter as a client sends it: the time to the ms and the rest
    static server::Parameter datetime2(const std::string& name, const char* text, int sub) {
        return {name, Value{*values::parseIso(text)}, "datetime2(7)", sub, false};
    }
    int matches(const server::Parameter& p) {
        std::vector<server::Parameter> params = {p};
        auto r = engine_->executeWithParameters("SELECT id FROM stamp WHERE at = @P1", params);
        return static_cast<int>(r.resultSets.at(0).rows.size());
    }
};

TEST_F(DateTimeTest, StoredTimeIsRoundedToThreeHundredthsOfASecond) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-01-02 10:00:00.998", "2024-01-02 10:00:00.997"},
        {"2024-01-02 10:00:00.999", "2024-01-02 10:00:01.000"},
        {"2024-12-31 23:59:59.999", "2025-01-01 00:00:00.000"},
        {"2024-01-02 10:00:00.001", "2024-01-02 10:00:00.000"},
        {"2024-01-02 10:00:00.002", "2024-01-02 10:00:00.003"},
        {"2024-01-02 10:00:00.005", "2024-01-02 10:00:00.007"},
        {"2024-01-02 10:00:00.010", "2024-01-02 10:00:00.010"},
        {"2024-01-02 10:00:00.123", "2024-01-02 10:00:00.123"},
        {"2024-01-02 10:00:00.9985", "2024-01-02 10:00:01.000"},
    };
    int id = 0;
    for (const auto& [written, kept] : cases) {
        ++id;
        run("INSERT INTO stamp (id, at) VALUES (?, '" + std::string(written) + "')",
            {std::int64_t{id}});
        EXPECT_EQ(stored(id), kept) << written;
    }
    // a bound value and a variable are rounded the same way
    run("INSERT INTO stamp (id, at) VALUES (100, ?)",
        {Value{*values::parseIso("2024-01-02 10:00:00.998")}});
    EXPECT_EQ(stored(100), "2024-01-02 10:00:00.997");
    run("DECLARE @t datetime = '2024-01-02 10:00:00.004'; INSERT INTO stamp (id, at) VALUES (101, "
        "@t)");
    EXPECT_EQ(stored(101), "2024-01-02 10:00:00.003");
}

TEST_F(DateTimeTest, Datetime2ParameterComparesExactlyFromLevel130) {
    run("INSERT INTO stamp (id, at) VALUES (1, '2024-01-02 10:00:00.997'), "
        "(2, '2024-01-02 10:00:00.010'), (3, '2024-01-02 10:00:00.003'), "
        "(4, '2024-01-02 10:00:00.007')");
    struct Case {
        const char* ms;  // the parameter to the millisecond
        int sub;         // and its 100 ns steps beyond it
        int at130;       // rows equal at level 130 and at 120
        int at120;
    };
    const Case cases[] = {
        {"2024-01-02 10:00:00.997", 0, 0, 1},     // .997 stored is .9966667
        {"2024-01-02 10:00:00.996", 6667, 1, 1},  // exactly what .997 holds
        {"2024-01-02 10:00:00.010", 0, 1, 1},     // three steps: exactly .0100000
        {"2024-01-02 10:00:00.003", 0, 0, 1},     // one step is .0033333
        {"2024-01-02 10:00:00.006", 6667, 1, 1},  // two steps
        {"2024-01-02 10:00:00.500", 0, 0, 0},     // nothing near it
    };
    for (const Case& c : cases) {
        engine_->settings().compatibilityLevel = 130;
        EXPECT_EQ(matches(datetime2("@P1", c.ms, c.sub)), c.at130) << c.ms << " +" << c.sub;
        engine_->settings().compatibilityLevel = 120;
        EXPECT_EQ(matches(datetime2("@P1", c.ms, c.sub)), c.at120) << c.ms << " +" << c.sub;
    }
}

TEST_F(DateTimeTest, Datetime2ParameterWrittenIntoDatetimeIsRounded) {
    std::vector<server::Parameter> params = {
        {"@P1", Value{std::int64_t{1}}, "int", 0, false},
        datetime2("@P2", "2024-01-02 10:00:00.998", 5000),
        {"@P3", Value{std::int64_t{2}}, "int", 0, false},
        datetime2("@P4", "2024-01-02 10:00:00.997", 5000),
    };
    engine_->executeWithParameters(
        "INSERT INTO stamp (id, at) VALUES (@P1, @P2); INSERT INTO stamp (id, at, day) VALUES "
        "(@P3, @P4, @P4)",
        params);
    EXPECT_EQ(stored(1), "2024-01-02 10:00:01.000");
    EXPECT_EQ(stored(2), "2024-01-02 10:00:00.997");
    // the written row is found again by the parameter it was written from, and a DATE by
    // its day
    params = {datetime2("@P1", "2024-01-02 10:00:00.996", 6667)};
    EXPECT_EQ(rowTexts(engine_
                           ->executeWithParameters(
                               "SELECT id FROM stamp WHERE at = @P1 AND day = '2024-01-02'", params)
                           .resultSets.at(0)),
              std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace servertest
