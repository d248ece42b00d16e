// A request as a network front end sees it: each statement's outcome in order, messages,
// SET NOCOUNT and XACT_ABORT, errors with SQL Server's numbers and what came before them,
// named parameters with OUTPUT, cancel, and the types a client is told.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Registry.h"
#include "ServerFixture.h"
#include "tests/support/ThrowMessage.h"

namespace servertest {
namespace {

using values::StatementResult;
using values::Value;

// One statement as "kind depth resultSet rows [nocount]", for comparing whole requests.
std::vector<std::string> outline(const values::BatchResult& r) {
    // Builds one line per entry of r.statements, in the order the engine reported them, so a whole
    // request compares as a single vector.
    std::vector<std::string> out;
    for (const auto& s : r.statements) {
        // A procedure's end entry shows its return status, printed as -99 when returnStatus is
        // empty; every other entry reads "stmt". For example, AddTwo's end reads "end 5".
        std::string line = s.kind == StatementResult::Kind::ProcedureEnd
                               ? "end " + std::to_string(s.returnStatus.value_or(-99))
                               : "stmt";
        // In the expectations below, -1 is what a statement with no result set or no count shows:
        // DECLARE reads "rs-1 n-1", a plain SELECT reads "rs0 n2".
        line += " d" + std::to_string(s.depth) + " rs" + std::to_string(s.resultSet) + " n" +
                std::to_string(s.rowCount);
        // counted is a separate flag from rowCount. Under SET NOCOUNT ON an INSERT still shows n1
        // but is marked nocount.
        if (!s.counted) line += " nocount";
        out.push_back(line);
    }
    return out;
}

// Before each test, creates kind and item and registers AddTwo, so every test starts from two
// kinds and an empty item table.
class RequestTest : public ServerTest {
  protected:
    void SetUp() override {
        // The base SetUp is called before any run here, in the usual gtest fixture order.
        ServerTest::SetUp();
        run("CREATE TABLE kind (id int PRIMARY KEY, title varchar(20) NOT NULL)");
        // item.id_kind references kind(id), so kind 1 is valid and kind 9 gives error 547. The NOT
        // NULL on name gives 515 when it is left out.
        run("CREATE TABLE item (id int PRIMARY KEY, name varchar(20) NOT NULL, "
            "id_kind int REFERENCES kind(id), at datetime, price decimal(10,2), big bigint, "
            "note nvarchar(max))");
        // Only kinds 1 and 2 exist; the type test joins on k.id = 1, so it gets exactly one kind
        // row.
        run("INSERT INTO kind VALUES (1, 'a'), (2, 'b')");
        // a procedure that writes twice, reads, prints and answers through OUTPUT and RETURN
        using values::Type;
        // @first has no default, so EXEC AddTwo without it fails with 201. @total defaults to an
        // empty Value and is the parameter flagged true, the one written back through OUTPUT.
        engine_->registry().addProcedure(
            {"AddTwo",
             1,
             {{"@first", Type::Integer, 0, std::nullopt, false},
              {"@total", Type::Integer, 0, Value{}, true}},
             [](server::ProcedureContext& ctx) {
                 const Value first = ctx.arg("@first");
                 // With first = 7 this inserts 7 'one', and the next statement copies it as 107
                 // 'two'. A call adds two rows only when both ids are free; with id 1 taken, this
                 // INSERT fails with 2627.
                 ctx.run("INSERT INTO item (id, name) VALUES (?, 'one')", std::vector{first});
                 ctx.run(
                     "INSERT INTO item (id, name) SELECT id + 100, 'two' FROM item "
                     "WHERE id = ?",
                     std::vector{first});
                 ctx.run("PRINT 'added'");
                 // Reads every item row. Its count becomes @total: on an empty table with first =
                 // 3 the rows are 3 and 103, so @total is 2.
                 auto rows = ctx.run("SELECT id, name FROM item ORDER BY id");
                 ctx.setOutput("@total",
                               static_cast<std::int64_t>(rows.resultSets.at(0).rows.size()));
                 // The rows are moved out to the caller. The outline therefore shows the read
                 // twice: once as its own statement (rs-1 n4) and once handed back (rs1 n4).
                 ctx.addResultSet(std::move(rows.resultSets.at(0)));
                 // The value 5 appears as "end 5" in the outline and as r.returnValue in the
                 // parameter test.
                 ctx.setReturnValue(5);
             }});
    }
    // Returns the number of the server::Error the batch throws, or -1 when it succeeds, so a batch
    // that passes never matches an expected number.
    int errorNumber(const std::string& batch) {
        try {
            run(batch);
        } catch (const server::Error& e) {
            return e.number();
        }
        return -1;
    }
};

TEST_F(RequestTest, EachStatementReportsItsOwnOutcomeInOrder) {
    auto r =
        run("DECLARE @n int\n"
            "INSERT INTO item (id, name) VALUES (1, 'x'), (2, 'y')\n"
            "SELECT id FROM item\n"
            "EXEC AddTwo @first = 7\n"
            "UPDATE item SET name = 'z' WHERE id > 100\n"
            "PRINT 'end'");
    // The procedure's body runs at depth 1 and its end entry at depth 0. Result sets are numbered
    // across the whole request: 0 for the batch's SELECT, 1 for the rows AddTwo hands back.
    EXPECT_EQ(outline(r), (std::vector<std::string>{
                              "stmt d0 rs-1 n-1",  // DECLARE
                              "stmt d0 rs-1 n2",   // INSERT
                              "stmt d0 rs0 n2",    // SELECT
                              "stmt d1 rs-1 n1",   // the procedure's first INSERT
                              "stmt d1 rs-1 n1",   // its INSERT ... SELECT
                              "stmt d1 rs-1 n-1",  // its PRINT
                              "stmt d1 rs-1 n4",   // its own reading, kept to itself
                              "stmt d1 rs1 n4",    // the rows it hands back
                              "end 5 d0 rs-1 n-1",
                              "stmt d0 rs-1 n1",   // UPDATE
                              "stmt d0 rs-1 n-1",  // PRINT
                          }));
    ASSERT_EQ(r.resultSets.size(), 2u);
    EXPECT_EQ(rowTexts(r.resultSets[1]),
              (std::vector<std::string>{"1|x", "2|y", "7|one", "107|two"}));
    // afterStatement is the zero-based index in the outline: "added" follows entry 5, the
    // procedure's PRINT, and "end" follows entry 10.
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0].text, "added");
    EXPECT_EQ(r.messages[0].procedure, "AddTwo");
    EXPECT_EQ(r.messages[0].afterStatement, 5u);
    EXPECT_EQ(r.messages[1].text, "end");
    EXPECT_EQ(r.messages[1].procedure, "");
    // The line is counted within the batch text; PRINT 'end' sits on its sixth line.
    EXPECT_EQ(r.messages[1].line, 6);
    EXPECT_EQ(r.messages[1].afterStatement, 10u);
    // The UPDATE touches only 107 (id > 100), so 1 is the last change, not a total for the batch.
    EXPECT_EQ(r.rowsAffected, 1);  // the old meaning: the last change
}

TEST_F(RequestTest, NoCountHidesCountsUntilTurnedOffAndOutlivesTheBatch) {
    // SET NOCOUNT ON marks itself as nocount, and the INSERT keeps its count n1 while hidden.
    auto r = run("SET NOCOUNT ON; INSERT INTO item (id, name) VALUES (1, 'x')");
    EXPECT_EQ(outline(r),
              (std::vector<std::string>{"stmt d0 rs-1 n-1 nocount", "stmt d0 rs-1 n1 nocount"}));
    EXPECT_TRUE(engine_->settings().noCount);
    // The setting carried over from the previous batch hides the SELECT's count. From SET NOCOUNT
    // OFF onward, statements are counted again.
    r = run("SELECT id FROM item; SET NOCOUNT OFF; DELETE FROM item");
    EXPECT_EQ(outline(r), (std::vector<std::string>{"stmt d0 rs0 n1 nocount", "stmt d0 rs-1 n-1",
                                                    "stmt d0 rs-1 n1"}));
    // Writing the engine setting directly has the same effect as the statement.
    engine_->settings().noCount = true;  // as a server's default user options set it
    EXPECT_FALSE(run("SELECT 1").statements.at(0).counted);
}

TEST_F(RequestTest, RaiserrorOfLowSeverityIsAMessageAndOfHigherAnError) {
    // At severity 10 the RAISERROR is a message, not an error: %d and %s take 2 and 'five', the
    // number is 50000, and SELECT 1 still runs.
    auto r = run("RAISERROR('step %d of %s', 10, 3, 2, 'five'); SELECT 1");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].number, 50000);
    EXPECT_EQ(r.messages[0].severity, 10);
    EXPECT_EQ(r.messages[0].state, 3);
    EXPECT_EQ(r.messages[0].text, "step 2 of five");
    try {
        run("SELECT 1\nRAISERROR('refused: %s', 16, 2, 'no rights')");
        FAIL() << "no error";
    } catch (const server::Error& e) {
        EXPECT_EQ(std::string(e.what()), "refused: no rights");
        EXPECT_EQ(std::make_tuple(e.number(), e.severity(), e.state(), e.line()),
                  std::make_tuple(50000, 16, 2, 2));
        ASSERT_TRUE(e.partial());
        // partial() holds what ran before the error: the one result set of SELECT 1.
        EXPECT_EQ(e.partial()->resultSets.size(), 1u);  // what the batch sent before it
    }
}

// Each fault gets SQL Server's number and words, as a client checks them together.
TEST_F(RequestTest, ErrorsCarrySqlServerNumbers) {
    // Row 1 with kind 1 makes the duplicate-key case fail, while the kind-9 case fails only on its
    // foreign key.
    run("INSERT INTO item (id, name, id_kind) VALUES (1, 'x', 1)");
    struct Case {
        const char* batch;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {"SELEC 1", 102, "Incorrect syntax near 'SELEC'."},
        {"SELECT * FROM nothing", 208, "Invalid object name 'nothing'."},
        {"SELECT nothing FROM item", 207, "Invalid column name 'nothing'."},
        {"INSERT INTO item (id) VALUES (2)", 515,
         "Cannot insert the value NULL into column 'name', table 'QOR.dbo.item'; column does not "
         "allow nulls."},
        {"INSERT INTO item (id, name, id_kind) VALUES (2, 'x', 9)", 547,
         "The statement conflicted with a FOREIGN KEY constraint in database \"QOR\"."},
        {"INSERT INTO item (id, name) VALUES (1, 'x')", 2627,
         "Violation of PRIMARY KEY or UNIQUE KEY constraint. Cannot insert duplicate key in "
         "object 'dbo.item'."},
        {"SELECT 1 / 0", 8134, "Divide by zero error encountered."},
        {"SELECT CAST('x1' AS int)", 245,
         "Conversion failed when converting the varchar value 'x1' to data type int."},
        {"SELECT CAST('31.02.2024' AS datetime)", 241,
         "Conversion failed when converting date and/or time from character string."},
        {"EXEC NoSuchThing", 2812, "Could not find stored procedure 'NoSuchThing'."},
        {"EXEC AddTwo", 201,
         "Procedure or function 'AddTwo' expects parameter '@first', which was not supplied."},
        {"EXEC AddTwo 1, 2, 3", 8144,
         "Procedure or function AddTwo has too many arguments specified."},
        {"SELECT @nothing", 137, "Must declare the scalar variable \"@nothing\"."},
        {"COMMIT", 3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"ROLLBACK", 3903,
         "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"THROW 50010, 'thrown', 4", 50010, "thrown"},
        {"THROW 5, 'low', 1", 35100,
         "Error number 5 in the THROW statement is outside the valid range. Specify an error "
         "number in the valid range of 50000 to 2147483647."},
    };
    // ADD_FAILURE, unlike FAIL, lets the loop go on, so one case that does not throw does not hide
    // the others.
    for (const Case& c : cases) {
        try {
            run(c.batch);
            ADD_FAILURE() << c.batch << ": no error";
        } catch (const server::Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.batch;
            EXPECT_EQ(std::string(e.what()), c.text) << c.batch;
        }
    }
}

// A database created with one password and opened with another is refused with number 18456,
// severity 14.
TEST(RequestLogin, RefusalIsError18456) {
    TempDir dir;
    const std::string path = dir.file("a.db");
    server::Engine::create(path, "qor_w", "Pa55");
    try {
        server::Engine::open(path, "qor_w", "wrong");
        FAIL() << "no error";
    } catch (const server::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Login failed for user 'qor_w'.");
        EXPECT_EQ(std::make_pair(e.number(), e.severity()), std::make_pair(18456, 14));
    }
}

TEST_F(RequestTest, ErrorNamesTheProcedureAndLine) {
    run("INSERT INTO item (id, name) VALUES (1, 'x')");
    try {
        run("SELECT 1\n\nEXEC AddTwo @first = 1");
        FAIL() << "no error";
    } catch (const server::Error& e) {
        EXPECT_EQ(e.number(), 2627);
        EXPECT_EQ(e.procedure(), "AddTwo");
        EXPECT_EQ(e.line(), 1);  // the line of the procedure's own statement
    }
    try {
        run("SELECT 1\n\nSELECT 1 / 0");
        FAIL() << "no error";
    } catch (const server::Error& e) {
        EXPECT_EQ(e.procedure(), "");
        EXPECT_EQ(e.line(), 3);
    }
}

TEST_F(RequestTest, TransactionCountAndWhatAnErrorDoesToIt) {
    // without XACT_ABORT the failed statement alone is undone
    run("BEGIN TRAN; INSERT INTO item (id, name) VALUES (1, 'x')");
    EXPECT_EQ(engine_->transactionCount(), 1);
    // Without XACT_ABORT the duplicate fails alone: @@TRANCOUNT stays 1 and the row inserted
    // earlier in the transaction remains.
    EXPECT_EQ(errorNumber("INSERT INTO item (id, name) VALUES (1, 'again')"), 2627);
    EXPECT_EQ(engine_->transactionCount(), 1);
    EXPECT_EQ(rowTexts(rows("SELECT @@TRANCOUNT, count(*) FROM item")),
              std::vector<std::string>{"1|1"});
    run("COMMIT");
    EXPECT_EQ(engine_->transactionCount(), 0);

    // with it, or with a severity of 20 and more, the whole transaction is rolled back
    for (const char* failing : {"SET XACT_ABORT ON; INSERT INTO item (id, name) VALUES (1, 'x')",
                                "RAISERROR('fatal', 20, 1)"}) {
        // Each round adds id 2 inside a new transaction. The failing batch then rolls the whole
        // transaction back, leaving only the committed id 1.
        run("BEGIN TRAN; INSERT INTO item (id, name) VALUES (2, 'y')");
        EXPECT_THROW(run(failing), server::Error) << failing;
        EXPECT_EQ(engine_->transactionCount(), 0) << failing;
        EXPECT_EQ(rowTexts(rows("SELECT id FROM item ORDER BY id")), std::vector<std::string>{"1"})
            << failing;
        // XACT_ABORT outlives the batch, as NOCOUNT does. It is turned off here so the second
        // round, and the check after the loop, run without it.
        run("SET XACT_ABORT OFF");
    }
    EXPECT_FALSE(engine_->settings().xactAbort);
}

TEST_F(RequestTest, NamedParametersAndOutputWriteBack) {
    // Each entry holds a name, a value, a declared type, a number and whether it is OUTPUT. Only
    // @P3 is written back.
    std::vector<server::Parameter> params = {
        {"@P1", Value{std::int64_t{41}}, "int", 0, false},
        {"@P2", Value{std::string("Привет")}, "nvarchar(12)", 0, false},
        {"@P3", Value{}, "int", 0, true},
        {"@P4", Value{std::string(5000, 'z')}, "nvarchar(max)", 0, false},
    };
    auto r =
        engine_->executeWithParameters("SELECT @P1 + 1, @P2, len(@P4); SET @P3 = @P1 * 2", params);
    ASSERT_EQ(r.resultSets.size(), 1u);
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"42|Привет|5000"});
    EXPECT_EQ(params[2].value, Value{std::int64_t{82}});
    EXPECT_EQ(params[0].value, Value{std::int64_t{41}});  // not OUTPUT: left alone

    // a procedure's OUTPUT and RETURN through parameters, as a client's call sends them
    std::vector<server::Parameter> call = {
        {"@P1", Value{std::int64_t{3}}, "int", 0, false},
        {"@P2", Value{}, "int", 0, true},
        {"@P3", Value{}, "int", 0, true},
    };
    // On an empty item table, first = 3 adds rows 3 and 103, so @P2 gets @total 2 and @P3 gets the
    // return value 5.
    r = engine_->executeWithParameters("EXEC @P3 = AddTwo @first = @P1, @total = @P2 OUTPUT", call);
    EXPECT_EQ(call[1].value, Value{std::int64_t{2}});
    EXPECT_EQ(call[2].value, Value{std::int64_t{5}});
    EXPECT_EQ(r.returnValue, 5);

    // The two names differ only in case, yet they clash; the error names the second one.
    std::vector<server::Parameter> twice = {{"@P1", Value{}, "int", 0, false},
                                            {"@p1", Value{}, "int", 0, false}};
    EXPECT_THROW_MSG(engine_->executeWithParameters("SELECT 1", twice), server::Error,
                     "The variable name '@p1' has already been declared. Variable names must be "
                     "unique within a query batch or stored procedure.");
}

TEST_F(RequestTest, InterruptCancelsTheRunningRequestOnly) {
    run("CREATE TABLE n (i int)");
    // Ten rows cross-joined eleven ways give 10^11 combinations, long enough for an interrupt to
    // land.
    run("INSERT INTO n VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
    run("BEGIN TRAN; INSERT INTO item (id, name) VALUES (1, 'kept')");
    // done is set only after run returns or throws, which stops the canceller's loop.
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        // until the request ends: a cancel that comes before it starts is not its own
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            engine_->interrupt();
        }
    });
    int number = -1;
    try {
        run("SELECT count(*) FROM n a, n b, n c, n d, n e, n f, n g, n h, n j, n k, n l");
    } catch (const server::Cancelled& e) {
        number = e.number();
    } catch (const server::Error& e) {
        ADD_FAILURE() << "not a cancel: " << e.what();
    }
    done = true;
    canceller.join();
    // A cancel carries number 0.
    EXPECT_EQ(number, 0);
    // the open transaction and its row stay, and the engine answers the next request
    EXPECT_EQ(engine_->transactionCount(), 1);
    EXPECT_EQ(rowTexts(rows("SELECT name FROM item")), std::vector<std::string>{"kept"});
    // The transaction left open by the cancel is closed, so nothing is carried into teardown.
    run("ROLLBACK");
}

TEST_F(RequestTest, ColumnsCarryTheTypeAClientSees) {
    run("INSERT INTO item (id, name, at, price, big, note) VALUES (1, 'x', '2024-01-02', 1.5, "
        "5000000000, 'long')");
    auto rs = rows(
        "SELECT i.id, name, at, price, big, note, i.id + 1 AS e, 'abc' AS s, 1.5 AS f, "
        "k.title FROM item i JOIN kind k ON k.id = 1");
    std::vector<std::string> types, nullable;
    for (const auto& c : rs.columns) {
        types.push_back(c.sqlType);
        nullable.push_back(c.nullable ? "null" : "not null");
    }
    EXPECT_EQ(types,
              (std::vector<std::string>{"int", "varchar", "datetime", "decimal(10,2)", "bigint",
                                        "nvarchar(max)", "int", "nvarchar", "float", "varchar"}));
    // name and kind.title are declared NOT NULL and stay not null through the join; at has no such
    // constraint.
    EXPECT_EQ(nullable[1], "not null");
    EXPECT_EQ(nullable[2], "null");
    EXPECT_EQ(nullable[9], "not null");
}

}  // namespace
}  // namespace servertest
