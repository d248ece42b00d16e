// What the ODBC backend hands the driver manager: text as UTF-16 and back, and every
// message of a refusal, through the SQLite driver.

#include <gtest/gtest.h>

#include "TestDatabase.h"
#include "db/ServerError.h"
#include "db/odbc/OdbcApi.h"

using namespace dbtest;

namespace {

TEST(OdbcText, Utf8GoesToUtf16AndBack) {
    struct Case {
        std::string utf8;
        std::vector<unsigned> wide;
        std::string back;  // what comes back when it differs
    } cases[] = {
        {"", {}, ""},
        {"PWD={п ароль}",
         {'P', 'W', 'D', '=', '{', 0x43F, ' ', 0x430, 0x440, 0x43E, 0x43B, 0x44C, '}'},
         ""},
        {"Ёё€", {0x401, 0x451, 0x20AC}, ""},
        {"\xF0\x9D\x84\x9E", {0xD834, 0xDD1E}, ""},  // beyond 16 bits: a surrogate pair
        // Bytes that are no UTF-8 become U+FFFD one by one, and the rest survives.
        {"a\xFF"
         "b",
         {'a', 0xFFFD, 'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"\xD0", {0xFFFD}, "\xEF\xBF\xBD"},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong '/'
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::vector<SQLWCHAR> wide = db::odbc::toWide(c.utf8);
        ASSERT_FALSE(wide.empty());
        EXPECT_EQ(wide.back(), 0) << "ends in a zero";
        std::vector<unsigned> got(wide.begin(), wide.end() - 1);
        EXPECT_EQ(got, c.wide) << c.utf8;
        EXPECT_EQ(db::odbc::fromWide(wide.data(), wide.size() - 1),
                  c.back.empty() ? c.utf8 : c.back)
            << c.utf8;
    }
}

TEST(OdbcErrors, ARefusalKeepsEveryMessageAndShowsTheFirstError) {
    TempDir dir;
    db::Connection conn;
    conn.open(makeDatabase(BackendKind::Odbc, dir.path()));
    conn.execute("CREATE TABLE t (x int PRIMARY KEY)");
    conn.execute("INSERT INTO t VALUES (1)");
    try {
        conn.execute("INSERT INTO t VALUES (1)");
        FAIL() << "a duplicate key was accepted";
    } catch (const db::ServerError& e) {
        ASSERT_FALSE(e.messages().empty());
        EXPECT_EQ(e.what(), e.messages().front().text);
        EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos) << e.what();
        EXPECT_EQ(e.sqlState(), e.messages().front().sqlState);
        EXPECT_EQ(e.sqlState().size(), 5u);
        EXPECT_NE(e.nativeError(), 0);
    }
}

}  // namespace
