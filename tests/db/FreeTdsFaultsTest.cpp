// Through the real FreeTDS driver to qor28-server, where SQL Server's behaviour decides
// whether a workstation works: row counts hidden by SET NOCOUNT ON, DATETIME values in
// steps of 1/300 second, a Cyrillic login, a batch whose later statement fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "TestDatabase.h"
#include "db/Dataset.h"
#include "db/ServerError.h"
#include "db/SqlTrace.h"
#include "server/Engine.h"
#include "tests/support/TdsServerProcess.h"

using namespace dbtest;
using db::Value;

namespace {

class FreeTdsFaults : public testing::Test {
  protected:
    void start(const std::vector<std::string>& serverArguments = {}) {
        start(dir.path(), serverArguments);
    }
    void start(const std::filesystem::path& folder,
               const std::vector<std::string>& serverArguments) {
        database = openDatabase(BackendKind::FreeTds, folder, serverArguments);
        conn.open(database.connectionString);
        for (const std::string& sql : schema(BackendKind::FreeTds)) conn.execute(sql);
    }
    Value scalar(const std::string& sql) {
        db::Connection other;
        other.open(database.connectionString);
        return other.execute(sql).resultSets.at(0).rows.at(0).at(0);
    }

    TempDir dir;
    TestDatabase database;
    db::Connection conn;
};

TEST_F(FreeTdsFaults, WriteBackFindsItsRowUnderNoCount) {
    struct Case {
        const char* name;
        std::vector<std::string> serverArguments;
        bool setBySession;
    } cases[] = {{"set by the session", {}, true},
                 {"the server's default", {"--nocount-default"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;  // a database and a server of its own for each case
        start(caseDir.path(), c.serverArguments);
        if (c.setBySession) conn.execute("SET NOCOUNT ON");
        EXPECT_EQ(conn.execute("UPDATE mark SET note = note WHERE id_student = 1").rowsAffected, -1)
            << "the session counts rows: the case shows nothing";

        db::Dataset marks(&conn);
        marks.setSql("SELECT id_mark, id_student, m1, note FROM mark ORDER BY id_mark");
        marks.setKeyField("id_mark");
        marks.setUpdateTable("mark");
        marks.open();
        marks.edit();
        marks.field("m1").setValue(Value(11.5));
        EXPECT_NO_THROW(marks.post());
        EXPECT_EQ(scalar("SELECT m1 FROM mark WHERE id_student = 1"), Value(11.5));

        // A row changed behind the back is still caught: the count is a real 0.
        conn.execute("UPDATE mark SET m1 = 3 WHERE id_student = 2");
        marks.next();
        marks.edit();
        marks.field("m1").setValue(Value(4.0));
        EXPECT_THROW(marks.post(), db::Error);
        marks.cancel();
        EXPECT_EQ(scalar("SELECT m1 FROM mark WHERE id_student = 2"), Value(3.0));

        // A deletion finds its row too.
        marks.first();
        EXPECT_NO_THROW(marks.deleteRecord());
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM mark WHERE id_student = 1"), Value(0));
        conn.close();
        database = {};
    }
}

TEST_F(FreeTdsFaults, DateTimesWithMillisecondsAreFoundByTheirOldValue) {
    start();
    // DATETIME keeps 1/300-second steps: .997 is really .99666..., .003 is .00333...
    const char* stored[] = {"2024-01-15T10:30:00.997", "2024-01-15T10:30:00.003",
                            "2024-01-15T10:30:00.007"};
    for (const char* text : stored) {
        SCOPED_TRACE(text);
        conn.execute(std::string("UPDATE mark SET p36 = '") + text + "' WHERE id_student = 1");
        db::Dataset marks(&conn);
        marks.setSql("SELECT id_mark, p36, note FROM mark WHERE id_student = 1");
        marks.setKeyField("id_mark");
        marks.setUpdateTable("mark");
        marks.open();
        marks.edit();
        // The date is among the changed columns, so its old value is in the WHERE clause.
        const db::DateTime was = std::get<db::DateTime>(marks.field("p36").value());
        marks.field("p36").setValue(Value(db::makeDateTime(2025, 3, 1, 8, 0, 0, 997)));
        marks.field("note").setValue(Value(std::string("moved")));
        ASSERT_NO_THROW(marks.post()) << "the old value " << db::SqlTrace::literal(Value(was));
        EXPECT_EQ(scalar("SELECT note FROM mark WHERE id_student = 1"),
                  Value(std::string("moved")));
        EXPECT_EQ(scalar("SELECT p36 FROM mark WHERE id_student = 1"),
                  Value(db::makeDateTime(2025, 3, 1, 8, 0, 0, 997)));
    }
    // A DATETIME2 and a DATE column take the same parameters.
    conn.execute("CREATE TABLE moments (id int PRIMARY KEY, at2 datetime2, day date)");
    conn.execute("INSERT INTO moments VALUES (1, '2024-01-15T10:30:00.997', '2024-01-15')");
    std::vector<Value> params{Value(db::makeDateTime(2024, 1, 15, 10, 30, 0, 997)),
                              Value(db::makeDateTime(2024, 1, 15))};
    db::BatchResult r = conn.execute("SELECT id FROM moments WHERE at2 = ? AND day = ?", params);
    ASSERT_EQ(r.resultSets.at(0).rows.size(), 1u);
}

TEST_F(FreeTdsFaults, ACyrillicLoginAndPasswordArriveIntact) {
    std::filesystem::path file = dir.path() / "cyrillic.db";
    server::Engine::create(file.string(), "Иванов", "пароль-Ё");
    testsupport::TdsServerProcess server(file);
    db::Connection ok;
    ok.open(server.connectionString("Иванов", "пароль-Ё"));
    EXPECT_EQ(ok.execute("SELECT N'вошёл'").resultSets.at(0).rows.at(0).at(0),
              Value(std::string("вошёл")));

    db::Connection refused;
    try {
        refused.open(server.connectionString("Иванов", "пароль"));
        FAIL() << "a wrong password was accepted";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Login failed for user 'Иванов'.");
        EXPECT_EQ(e.nativeError(), 18456);
        // Microsoft's driver reports 28000; FreeTDS derives 42000 from the number.
        EXPECT_TRUE(e.sqlState() == "28000" || e.sqlState() == "42000") << e.sqlState();
    }
}

TEST_F(FreeTdsFaults, ABatchWhoseSecondStatementFailsKeepsEveryMessage) {
    start();
    try {
        conn.execute(
            "INSERT INTO student (id_student, s_fio) VALUES (5, N'Новиков')\n"
            "INSERT INTO student (id_student, s_fio) VALUES (1, N'Дубль')");
        FAIL() << "a duplicate key was accepted";
    } catch (const db::ServerError& e) {
        EXPECT_EQ(e.nativeError(), 2627) << e.what();
        EXPECT_EQ(e.sqlState(), "23000");
        EXPECT_EQ(std::string(e.what()).rfind("Violation of PRIMARY KEY", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("Cannot insert duplicate key in object 'dbo.student'"),
                  std::string::npos)
            << e.what();
        ASSERT_GE(e.messages().size(), 2u);
        EXPECT_EQ(e.messages().front().text, e.what());
        EXPECT_EQ(e.messages()[1].text, "The statement has been terminated.");
        EXPECT_EQ(e.messages()[1].nativeError, 3621);
    }
    // A warning of an earlier statement stays beside the error of a later one.
    try {
        conn.execute("PRINT N'первый'\nSELECT * FROM no_such_table");
        FAIL() << "a missing table was accepted";
    } catch (const db::ServerError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid object name 'no_such_table'.");
        EXPECT_EQ(e.nativeError(), 208);
        EXPECT_EQ(e.sqlState(), "42S02");
        ASSERT_GE(e.messages().size(), 2u);
        // Both arrive with the one failed call; the driver ranks the error before the
        // message, so the order is not the batch's.
        EXPECT_TRUE(std::any_of(e.messages().begin(), e.messages().end(),
                                [](const db::ServerError::Message& m) {
                                    return m.text == "первый" && m.sqlState == "01000";
                                }));
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM student WHERE id_student = 5"), Value(1));
}

}  // namespace
