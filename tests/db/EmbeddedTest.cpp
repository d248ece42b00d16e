// What only the embedded engine can show: stored procedures with return and output
// values, statement time-outs and the login check.

#include <gtest/gtest.h>

#ifdef QOR28_DB_EMBEDDED

#include "TestDatabase.h"
#include "db/Dataset.h"
#include "server/Registry.h"
#include "tests/support/ThrowMessage.h"

using namespace dbtest;
using db::Value;

namespace {

// SORT_TEST;1 @group, @label, @total OUTPUT: the marks of students from @group on,
// their count in @total, and 7 as its return value.
void registerTestProcedure() {
    // The static flag runs the registration once per process. The global registry outlives each
    // test, so later calls add nothing.
    static const bool done = [] {
        server::ProcedureDef def;
        def.name = "SORT_TEST";
        // @label falls back to "-" when no value is given, and @total is the parameter marked for
        // output.
        def.parameters = {{"@group", values::Type::Integer, 0, std::nullopt, false},
                          {"@label", values::Type::Text, 10, Value(std::string("-")), false},
                          {"@total", values::Type::Integer, 0, Value(), true}};
        def.body = [](server::ProcedureContext& ctx) {
            Value group = ctx.arg("@group");
            // Label and group both go in as bound values, so a label with a quote comes back
            // unchanged as a column.
            values::BatchResult r = ctx.run(
                "SELECT id_mark, id_student, m1, ? AS label FROM mark WHERE id_student >= ? "
                "ORDER BY id_mark",
                std::vector<Value>{ctx.arg("@label"), group});
            // The count is taken before the result set is moved into the context.
            auto count = static_cast<std::int64_t>(r.resultSets.at(0).rows.size());
            ctx.addResultSet(std::move(r.resultSets.at(0)));
            ctx.setOutput("@total", Value(count));
            ctx.setReturnValue(7);
        };
        server::globalRegistry().addProcedure(std::move(def));
        return true;
    }();
    (void)done;
}

class Embedded : public DbTest {
  protected:
    // The procedure is registered before the base set-up runs, so it is there once the database
    // and connection are ready.
    void SetUp() override {
        registerTestProcedure();
        DbTest::SetUp();
    }
};

TEST_P(Embedded, ProcedureDatasetGetsRowsReturnAndOutputValues) {
    db::Dataset proc(&conn);
    proc.setProcedureName("SORT_TEST;1");
    db::Parameters& p = proc.parameters();
    // The return value takes the first slot, so index 2 below is @label, after @RETURN_VALUE and
    // @group.
    p.add("@RETURN_VALUE", db::Type::Integer, db::ParamDirection::ReturnValue, 0, false, Value(0));
    p.add("@group", db::Type::Integer, db::ParamDirection::Input, 0, true, Value(0));
    p.add("@label", db::Type::Text, db::ParamDirection::Input, 10, true, Value());
    p.add("@total", db::Type::Integer, db::ParamDirection::InputOutput, 0, true, Value());
    // @group is given the text "2", which the call turns into the integer parameter. Students from
    // 2 on own three marks in the test data.
    proc.param("@group").setValue(Value(std::string("2")));
    proc.param(2).setValue(Value(std::string("it's")));
    proc.open();
    EXPECT_EQ(proc.recordCount(), 3);
    EXPECT_EQ(proc.field("label").asString(), "it's");
    EXPECT_EQ(proc.param("@RETURN_VALUE").value(), Value(7));
    EXPECT_EQ(proc.param("@total").value(), Value(3));

    // The mark sheet's way: rows of a procedure written back to their table.
    proc.setUpdateTable("mark");
    // With an update table and a key, rows of the procedure's result can be edited and posted back
    // to mark by id_mark.
    proc.setKeyField("id_mark");
    proc.edit();
    proc.field("m1").setValue(Value(31.0));
    proc.post();
    EXPECT_EQ(scalar("SELECT m1 FROM mark WHERE id_student = 2"), Value(31.0));
    proc.close();

    db::Dataset unknown(&conn);
    unknown.setProcedureName("NO_SUCH_PROC");
    // A missing procedure raises its own message and leaves the dataset closed.
    EXPECT_THROW_MSG(unknown.open(), db::Error, "Could not find stored procedure 'NO_SUCH_PROC'.");
    EXPECT_FALSE(unknown.active());
    proc.param("@group").setValue(Value(9));
    // execSql runs the procedure without opening rows, reports -1 and still fills @total.
    EXPECT_EQ(proc.execSql(), -1);
    EXPECT_EQ(proc.param("@total").value(), Value(1));
}

TEST_P(Embedded, QueryCallingAProcedureTakesTheDeclaredParameters) {
    db::Dataset forms(&conn);
    // The query declares only @group and @label, and @total is left out.
    forms.setSql("EXEC SORT_TEST");
    forms.parameters().add("@group", db::Type::Integer, db::ParamDirection::Input, 0, true,
                           Value(3));
    forms.parameters().add("@label", db::Type::Text, db::ParamDirection::Input, 10, true,
                           Value(std::string("O'Neil")));
    forms.open();
    // From group 3 on there are two marks, and the label with an apostrophe comes back intact.
    EXPECT_EQ(forms.recordCount(), 2);
    EXPECT_EQ(forms.field("label").asString(), "O'Neil");
}

TEST_P(Embedded, CommandTimeOutStopsALongStatement) {
    conn.execute("CREATE TABLE n (x int)");
    for (int i = 0; i < 10; ++i)
        conn.execute("INSERT INTO n (x) VALUES (" + std::to_string(i) + ")");
    conn.execute("CREATE TABLE big (x int)");
    // 10 × 10 × 10 gives big its 1000 rows. The slow query's triple join of big asks for 10^9
    // combinations, far past its one-second limit.
    conn.execute("INSERT INTO big (x) SELECT a.x FROM n a CROSS JOIN n b CROSS JOIN n c");
    db::Dataset slow(&conn);
    slow.setSql("SELECT COUNT(*) AS c FROM big a CROSS JOIN big b CROSS JOIN big c");
    slow.setCommandTimeout(1);
    EXPECT_THROW_MSG(slow.open(), db::Error, "Query timeout expired");
    EXPECT_FALSE(slow.active());
    // The connection is still usable.
    EXPECT_EQ(conn.execute("SELECT COUNT(*) FROM big").resultSets.at(0).rows.at(0).at(0),
              Value(1000));
}

TEST_P(Embedded, RefusedLoginCarriesTheServersText) {
    db::Connection other;
    std::string wrong = connectionString;
    // The 15 characters replaced are the whole password entry, so only the password differs from
    // the working string.
    wrong.replace(wrong.find("Password=secret"), 15, "Password=wrong");
    EXPECT_THROW_MSG(other.open(wrong), db::Error, "Login failed for user 'tester'.");
    EXPECT_FALSE(other.isOpen());
    // The test's own connection is unaffected and stays on the embedded engine.
    EXPECT_EQ(conn.kind(), db::Connection::Kind::Embedded);
}

// A refusal is checked by SQL Server's number, the SQLSTATE a driver gives with it and the
// text together.
TEST_P(Embedded, ErrorsCarryNativeNumberAndSqlState) {
    struct Case {
        const char* statement;
        int number;
        const char* state;
        const char* text;
    };
    const Case cases[] = {
        {"SELECT * FROM nothing", 208, "42S02", "Invalid object name 'nothing'."},
        {"SELECT nothing FROM mark", 207, "42S22", "Invalid column name 'nothing'."},
        {"INSERT INTO mark (id_student) VALUES (1)", 515, "23000",
         "Cannot insert the value NULL into column 'p35', table 'QOR.dbo.mark'; column does not "
         "allow nulls."},
        {"INSERT INTO student (id_student, s_fio) VALUES (1, 'twice')", 2627, "23000",
         "Violation of PRIMARY KEY or UNIQUE KEY constraint. Cannot insert duplicate key in "
         "object 'dbo.student'."},
        {"SELECT 1 / 0", 8134, "22012", "Divide by zero error encountered."},
        {"SELEC 1", 102, "42000", "Incorrect syntax near 'SELEC'."},
        {"RAISERROR('Refused by the rule.', 16, 1)", 50000, "42000", "Refused by the rule."},
    };
    for (const Case& c : cases) {
        try {
            conn.execute(c.statement);
            ADD_FAILURE() << c.statement << ": no error";
        } catch (const db::Error& e) {
            // Comparing the three as one tuple shows all of them in a single failure for a case.
            EXPECT_EQ(std::make_tuple(std::string(e.what()), e.nativeError(), e.sqlState()),
                      std::make_tuple(std::string(c.text), c.number, std::string(c.state)))
                << c.statement;
        }
    }
    db::Connection other;
    std::string wrong = connectionString;
    wrong.replace(wrong.find("Password=secret"), 15, "Password=wrong");
    try {
        other.open(wrong);
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        // A refused login carries number 18456 with SQLSTATE 28000.
        EXPECT_EQ(std::make_pair(e.nativeError(), e.sqlState()),
                  std::make_pair(18456, std::string("28000")));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Embedded, testing::Values(BackendKind::Embedded), backendName);

}  // namespace

#endif
