// The FreeTDS ODBC driver, through the program's own dataset layer (db::Connection) and
// through unixODBC's isql, against qor28-server.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "TdsNetSupport.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "values/DateTimeText.h"

namespace tdsnettest {
namespace {

using db::Value;

class FreeTdsTest : public testing::Test {
  protected:
    // Every test starts with a fresh scratch database, a server that has the sample procedures,
    // and conn already logged in.
    FreeTdsTest() : server(makeDatabase(scratch.path()), {"--sample-procedures"}) {
        conn.open(server.connectionString(kLogin, kPassword));
    }

    // The first value of the first row of a query on a connection of its own.
    Value scalar(const std::string& sql) {
        // A separate connection sees only what is committed, not rows inside conn's open
        // transaction.
        db::Connection other;
        other.open(server.connectionString(kLogin, kPassword));
        return other.execute(sql).resultSets.at(0).rows.at(0).at(0);
    }

    Scratch scratch;
    testsupport::TdsServerProcess server;
    db::Connection conn;
};

// Returns the message of a db::Error. Any other exception type propagates and fails the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST_F(FreeTdsTest, LoginRightAndWrongPassword) {
    EXPECT_EQ(conn.kind(), db::Connection::Kind::Odbc);
    EXPECT_EQ(std::get<std::string>(conn.execute("SELECT N'вошёл'").resultSets[0].rows[0][0]),
              "вошёл");
    db::Connection wrong;
    std::string error =
        errorOf([&] { wrong.open(server.connectionString(kLogin, "not the password")); });
    EXPECT_NE(error.find("Login failed for user 'tester'."), std::string::npos) << error;
    // Each connection is one line when it opens and one when it closes, with its login.
    conn.close();
    // The close line reaches the log after the client disconnects, so this polls up to 50 × 20 ms
    // = 1 s.
    for (int i = 0; i < 50 && logLines(server, "closed: login 'tester'").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(logLines(server, "closed: login 'tester'").size(), 1u) << server.log();
    // Only the wrong-password attempt above should produce a failure line.
    EXPECT_EQ(logLines(server, "login failed").size(), 1u) << server.log();
}

TEST_F(FreeTdsTest, BatchResultSetsArriveInOrder) {
    db::BatchResult r = conn.execute(
        "INSERT INTO note (student, body) VALUES (1, N'a'); "
        "SELECT id, name FROM student ORDER BY id; "
        "UPDATE student SET name = name WHERE id < 3; "
        "SELECT count(*) AS n FROM note; "
        "SELECT N'конец' AS last");
    // The INSERT and UPDATE return no rows, so only the three SELECTs give result sets, in batch
    // order.
    ASSERT_EQ(r.resultSets.size(), 3u);
    ASSERT_EQ(r.resultSets[0].rows.size(), 3u);
    EXPECT_EQ(std::get<std::string>(r.resultSets[0].rows[2][1]), "Ёлкина Анна");
    EXPECT_EQ(r.resultSets[0].columns[1].name, "name");
    // A count of 1 means note held only the row inserted at the start of this batch.
    EXPECT_EQ(std::get<std::int64_t>(r.resultSets[1].rows[0][0]), 1);
    EXPECT_EQ(std::get<std::string>(r.resultSets[2].rows[0][0]), "конец");
}

TEST_F(FreeTdsTest, ParametersOfEveryTypeComeBackUnchanged) {
    const std::string longText(5000, 'x');
    const std::string cyrillic = "Ёлкина «Анна» — ИС-24-1";
    // 2024-02-29 23:59:58.997 (DATETIME keeps it: 997 ms is a step of 1/300 s).
    const values::DateTime stamp = *values::parseIso("2024-02-29T23:59:58.997");
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"Cyrillic", cyrillic},
        {"NULL", Value{}},
        {"5000 characters", longText},
        {"integer", std::int64_t{1} << 40},
        {"float", 12.625},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Value> params = {c.value};
        // "SELECT ?" echoes the bound value, so each Value must survive a round trip through
        // parameter and column types.
        db::BatchResult r = conn.execute("SELECT ?", params);
        ASSERT_EQ(r.resultSets.size(), 1u);
        EXPECT_EQ(r.resultSets[0].rows.at(0).at(0), c.value);
    }
    // substr works on UTF-8 bytes: 10 bytes are the five two-byte letters "Ёлкин", which keeps the
    // text valid.
    std::vector<Value> row = {std::int64_t{2}, longText, 4.5, stamp, cyrillic.substr(0, 10)};
    conn.execute("INSERT INTO note (student, body, grade, written, code) VALUES (?, ?, ?, ?, ?)",
                 row);
    db::BatchResult back =
        conn.execute("SELECT student, body, grade, written, code FROM note WHERE student = 2");
    ASSERT_EQ(back.resultSets.at(0).rows.size(), 1u);
    EXPECT_EQ(back.resultSets[0].rows[0], row);
}

TEST_F(FreeTdsTest, ProcedureWithOutputParametersAndReturnStatus) {
    const struct {
        std::int64_t dividend, divisor;
        Value quotient, remainder;
        std::int64_t status;
    } cases[] = {{17, 5, std::int64_t{3}, std::int64_t{2}, 0}, {17, 0, Value{}, Value{}, 1}};
    for (const auto& c : cases) {
        // Argument fields are name, value, type and whether it is an output. 17 / 5 gives 3
        // remainder 2 with status 0. A zero divisor gives null outputs and status 1.
        std::vector<db::Argument> args = {
            {"@dividend", c.dividend, values::Type::Integer, false},
            {"@divisor", c.divisor, values::Type::Integer, false},
            {"@quotient", Value{}, values::Type::Integer, true},
            {"@remainder", Value{}, values::Type::Integer, true},
        };
        db::BatchResult r = conn.callProcedure("sample_divide", args);
        EXPECT_EQ(r.returnValue, c.status);
        EXPECT_EQ(args[2].value, c.quotient);
        EXPECT_EQ(args[3].value, c.remainder);
        // An @RETURN_VALUE argument receives the status, as on the embedded engine, and
        // is not sent as a fifth parameter.
        args.insert(args.begin(), {"@RETURN_VALUE", Value{}, values::Type::Integer, true});
        r = conn.callProcedure("sample_divide", args);
        EXPECT_EQ(args[0].value, Value{c.status});
        EXPECT_EQ(args[3].value, c.quotient);
    }
}

TEST_F(FreeTdsTest, TransactionCommittedAndRolledBack) {
    {
        db::Transaction t(conn);
        conn.execute("INSERT INTO note (student, body) VALUES (3, N'kept')");
        t.commit();
    }
    {
        // The block ends without commit, so the Transaction's destructor rolls the insert back.
        db::Transaction t(conn);
        conn.execute("INSERT INTO note (student, body) VALUES (3, N'undone')");
        // Another workstation does not see a row that is not committed yet... and after
        // the rollback it never will.
    }
    // Only the committed 'kept' row remains for student 3.
    EXPECT_EQ(scalar("SELECT count(*) FROM note WHERE student = 3"), Value{std::int64_t{1}});
    EXPECT_EQ(scalar("SELECT body FROM note WHERE student = 3"), Value{std::string("kept")});
}

TEST_F(FreeTdsTest, ErrorInTheMiddleOfABatch) {
    std::string error = errorOf([&] {
        conn.execute(
            "INSERT INTO note (student, body) VALUES (1, N'before'); "
            "SELECT nothing FROM missing_table; "
            "INSERT INTO note (student, body) VALUES (1, N'after')");
    });
    // The error raised is the one from the middle statement.
    EXPECT_NE(error.find("Invalid object name 'missing_table'."), std::string::npos) << error;
    // The connection goes on serving requests.
    EXPECT_EQ(std::get<std::int64_t>(conn.execute("SELECT 7").resultSets[0].rows[0][0]), 7);
}

TEST_F(FreeTdsTest, QueryTimeOutCancelsTheRunningRequest) {
    // The driver sends ATTENTION when the time-out passes; the server stops the request
    // (which would count for minutes) and the connection serves the next one.
    auto started = std::chrono::steady_clock::now();
    // The third argument is the query time-out. The elapsed-time bounds below expect it to end
    // after about one second, well before sample_busy would finish.
    std::string error = errorOf([&] { conn.execute("EXEC sample_busy 2000000000", {}, 1); });
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_NE(error.find("Timeout expired"), std::string::npos) << error;
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    EXPECT_EQ(std::get<std::string>(conn.execute("SELECT N'дальше'").resultSets[0].rows[0][0]),
              "дальше");
}

TEST_F(FreeTdsTest, IsqlRunsBatchesAndReportsCountsAndErrors) {
    // Registers a data source under this name that points at this server, so isql can reach it by
    // name.
    writeDataSource("QOR28 isql", server);
    // isql reads one statement per line from stdin. -b runs it without a prompt and -v prints full
    // driver error messages. "SQLRowCount returns 2" comes from the UPDATE, which matches ids 1
    // and 2.
    CommandResult r = runCommand({"/usr/bin/isql", "QOR28 isql", kLogin, kPassword, "-b", "-v"},
                                 "SELECT name FROM student WHERE id = 3\n"
                                 "UPDATE student SET name = name WHERE id < 3\n"
                                 "SELECT nothing FROM missing_table\n");
    EXPECT_NE(r.output.find("Ёлкина Анна"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SQLRowCount returns 2"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Invalid object name 'missing_table'."), std::string::npos) << r.output;
    // A failed login must end isql with a non-zero exit status.
    r = runCommand({"/usr/bin/isql", "QOR28 isql", kLogin, "wrong", "-b", "-v"}, "SELECT 1\n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("Login failed for user 'tester'."), std::string::npos) << r.output;
}

}  // namespace
}  // namespace tdsnettest
