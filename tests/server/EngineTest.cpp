// The engine beyond the client's own statements: login, errors in SQL Server's words,
// types, collation, dates, variables, procedures, time-outs, several connections, the
// translation cache, and what a killed process leaves behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <thread>

#include "Lexer.h"
#include "Parser.h"
#include "Registry.h"
#include "ServerFixture.h"
#include "SqliteEngine.h"
#include "Translator.h"
#include "tests/support/ThrowMessage.h"
#include "values/DateTimeText.h"

namespace servertest {
namespace {

using values::Value;

// ---- login ------------------------------------------------------------------

TEST(Login, RefusesWrongPasswordAndUnknownUser) {
    TempDir dir;
    std::string path = dir.file("a.db");
    // create makes a new database file with one login and password. The two opens below show that
    // the login name matches in any case but the password must match exactly.
    server::Engine::create(path, "qor_w", "Pa55");
    EXPECT_NO_THROW(server::Engine::open(path, "qor_w", "Pa55"));
    EXPECT_NO_THROW(server::Engine::open(path, "QOR_W", "Pa55"));  // login names ignore case
    // There are three refusals: a password that differs only in letter case, an unknown login, and
    // an empty password. All give the same message, which names the login as it was typed, so the
    // text does not say which half was wrong.
    for (auto [login, password] :
         {std::pair{"qor_w", "pa55"}, std::pair{"nobody", "Pa55"}, std::pair{"qor_w", ""}}) {
        // The expected text is built from the login that was passed in. For example, "nobody" must
        // yield "Login failed for user 'nobody'.", and the empty-password case still quotes
        // "qor_w".
        EXPECT_THROW_MSG(server::Engine::open(path, login, password), server::Error,
                         "Login failed for user '" + std::string(login) + "'.");
    }
}

TEST(Login, StoresNoPlainPassword) {
    TempDir dir;
    std::string path = dir.file("a.db");
    // The password is a distinctive word so that a plain substring search over every stored cell
    // can detect it.
    server::Engine::create(path, "qor_w", "VerySecretWord");
    auto engine = server::Engine::open(path, "qor_w", "VerySecretWord");
    // qor_server_login holds the logins. Right after create it must have exactly one row, and no
    // cell of that row, as cellText renders it, may contain the password text.
    auto r = engine->execute("SELECT * FROM qor_server_login");
    ASSERT_EQ(r.resultSets[0].rows.size(), 1u);
    for (const auto& v : r.resultSets[0].rows[0])
        EXPECT_EQ(cellText(v).find("VerySecretWord"), std::string::npos);
    // login() reports the login name that was used to open the engine.
    EXPECT_EQ(engine->login(), "qor_w");
}

TEST(Login, AddedLoginsOpenAndReplaceTheirPassword) {
    TempDir dir;
    std::string path = dir.file("a.db");
    server::Engine::create(path, "qor_boot", "b00t");
    // The raw SQLite handle from openFile is used only to call addLogin directly, outside any
    // Engine session.
    sqlite3* db = server::SqliteEngine::openFile(path, false);
    server::SqliteEngine::addLogin(db, "qor_t1", "first");
    // Adding the same login twice replaces its password rather than failing. Afterwards "second"
    // opens and "first" is refused.
    server::SqliteEngine::addLogin(db, "qor_t1", "second");
    // An empty login name is rejected with the login-failed message, quoting the empty name as ''.
    EXPECT_THROW_MSG(server::SqliteEngine::addLogin(db, "", "x"), server::Error,
                     "Login failed for user ''.");
    sqlite3_close(db);
    EXPECT_EQ(server::Engine::open(path, "qor_t1", "second")->login(), "qor_t1");
    EXPECT_THROW_MSG(server::Engine::open(path, "qor_t1", "first"), server::Error,
                     "Login failed for user 'qor_t1'.");
    // The login given to create keeps working after other logins have been added through addLogin.
    EXPECT_NO_THROW(server::Engine::open(path, "qor_boot", "b00t"));
}

TEST(Login, MissingFileAndExistingFile) {
    TempDir dir;
    // Opening a path that does not exist is refused, and the message quotes the full path exactly
    // as it was given.
    EXPECT_THROW_MSG(server::Engine::open(dir.file("none.db"), "sa", "x"), server::Error,
                     "Cannot open database \"" + dir.file("none.db") +
                         "\" requested by the login. The login failed.");
    server::Engine::create(dir.file("a.db"), "sa", "x");
    // create never overwrites an existing file. A second create on the same path raises the
    // "already exists" error instead.
    EXPECT_THROW_MSG(
        server::Engine::create(dir.file("a.db"), "sa", "x"), server::Error,
        "Database '" + dir.file("a.db") + "' already exists. Choose a different database name.");
}

// ---- errors -----------------------------------------------------------------

struct ErrorCase {
    // Each ErrorCase has three parts. name becomes the gtest parameter suffix, sql is the batch to
    // run, and message is the exact error text expected.
    const char* name;
    std::string sql;
    std::string message;
};

// This PrintTo overload makes gtest print only the case name in failure output, instead of dumping
// the struct's fields.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

// The ServerTest fixture supplies engine_, path_ and the run/rows/errorOf helpers. The parameter
// interface feeds one ErrorCase per instantiated test.
class Errors : public ServerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, ReadLikeSqlServer) {
    // errorOf runs the batch and returns the text of the Error it raised. For a batch that
    // succeeds it returns "(no error)", which AFailedStatementLeavesTheTransactionOpen relies on.
    EXPECT_EQ(errorOf(GetParam().sql), GetParam().message) << GetParam().sql;
}

// A missing table in the fixture's own catalog is reported by its bare name. Another catalog or
// schema keeps its qualified name in the message. The lambda turns each case name into a test name
// such as Server/Errors.ReadLikeSqlServer/UnknownTable, so case names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Server, Errors,
    ::testing::Values(
        ErrorCase{"UnknownTable", "select * from nope", "Invalid object name 'nope'."},
        ErrorCase{"UnknownQualifiedTable", "select * from [QOR].[dbo].[nope]",
                  "Invalid object name 'nope'."},
        ErrorCase{"OtherCatalog", "select * from master.dbo.examination",
                  "Invalid object name 'master.dbo.examination'."},
        ErrorCase{"OtherSchema", "select * from sys.examination",
                  "Invalid object name 'sys.examination'."},
        ErrorCase{"UnknownColumn", "select nope from examination", "Invalid column name 'nope'."},
        ErrorCase{"UnknownQualifiedColumn", "select e.nope from examination e",
                  "Invalid column name 'nope'."},
        ErrorCase{"UnknownInsertColumn", "insert into examination (nope) values (1)",
                  "Invalid column name 'nope'."},
        ErrorCase{"UnknownUpdateColumn", "update examination set nope = 1",
                  "Invalid column name 'nope'."},
        ErrorCase{"AmbiguousColumn",
                  "select id_examination from examination a cross join examination b",
                  "Ambiguous column name 'id_examination'."},
        ErrorCase{"MisspeltKeyword", "selec * from examination", "Incorrect syntax near 'selec'."},
        ErrorCase{"MissingTable", "select * from", "Incorrect syntax near the keyword 'from'."},
        ErrorCase{"EmptyRuleNumber",
                  "SELECT beg_bal, end_bal, id_estimation FROM qor.dbo.ebe where id_ebe_var=",
                  "Incorrect syntax near '='."},
        ErrorCase{"DoubleComma", "EXEC InsertInto_SORT_MARK_MAG 0,21,101,1,5,1,501,1,3,1,,4",
                  "Incorrect syntax near ','."},
        ErrorCase{"StrayParenthesis", "select (1", "Incorrect syntax near '1'."},
        ErrorCase{"UnclosedText", "select 'abc",
                  "Unclosed quotation mark after the character string 'abc'."},
        ErrorCase{"UnclosedComment", "select 1 /* x", "Missing end comment mark '*/'."},
        ErrorCase{"UnknownFunction", "select FOO(1)",
                  "'FOO' is not a recognized built-in function name."},
        ErrorCase{"UnknownProcedure", "EXEC nope_proc 1",
                  "Could not find stored procedure 'nope_proc'."},
        ErrorCase{"UndeclaredVariable", "select @x", "Must declare the scalar variable \"@x\"."},
        ErrorCase{"DivideByZero", "select 1/0", "Divide by zero error encountered."},
        ErrorCase{"TextToInt", "select CAST('abc' AS int)",
                  "Conversion failed when converting the varchar value 'abc' to data type int."},
        ErrorCase{"TextPlusInt", "select 'abc' + 1",
                  "Conversion failed when converting the varchar value 'abc' to data type int."},
        ErrorCase{"BadDate", "select CONVERT(datetime, '32.13.2024', 104)",
                  "Conversion failed when converting date and/or time from character string."},
        ErrorCase{"TooLongText", "insert into t_fio values (9, REPLICATE('x', 61))",
                  "String or binary data would be truncated."},
        ErrorCase{"DuplicateKey", "insert into semester values (21, 'x')",
                  "Violation of PRIMARY KEY or UNIQUE KEY constraint. Cannot insert duplicate key "
                  "in object "
                  "'dbo.semester'."},
        ErrorCase{
            "MissingArgument", "EXEC CreateNewMarkRule",
            "Procedure or function 'CreateNewMarkRule' expects parameter '@RulNum', which was not "
            "supplied."},
        ErrorCase{"TooManyArguments", "EXEC CreateNewMarkRule 1, 2",
                  "Procedure or function CreateNewMarkRule has too many arguments specified."},
        ErrorCase{"UnknownParameter", "EXEC CreateNewMarkRule @nope = 1",
                  "'@nope' is not a parameter for procedure CreateNewMarkRule."},
        ErrorCase{"UnknownTableFunction", "select * from TF_Nope(1)",
                  "Invalid object name 'TF_Nope'."},
        ErrorCase{"MixedAssignment", "declare @a int select @a = 1, 2",
                  "A SELECT statement that assigns a value to a variable must not be combined with "
                  "data-retrieval operations."},
        ErrorCase{"CommitWithoutBegin", "COMMIT",
                  "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        ErrorCase{"UnknownOption", "SET FOO ON", "Incorrect syntax near 'FOO'."},
        ErrorCase{"BadDateFormat", "SET DATEFORMAT xyz", "'xyz' is an invalid date format."}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ServerTest, MissingParameterValue) {
    // The batch contains a ? placeholder but errorOf binds no values, so execution must fail with
    // the missing-parameter message.
    EXPECT_EQ(errorOf("select * from examination where id_examination = ?"),
              "No value given for one or more required parameters.");
}

TEST_F(ServerTest, AFailedBatchStopsAndKeepsEarlierWork) {
    // The three statements have no separators. The first insert commits, the select on the missing
    // table stops the batch, and so 24 is never inserted. Only 23 is found above 22.
    EXPECT_EQ(errorOf("insert into semester values (23, 'a') select * from nope insert into "
                      "semester values (24, 'b')"),
              "Invalid object name 'nope'.");
    EXPECT_EQ(rowTexts(rows("select id_semester from semester where id_semester > 22")),
              std::vector<std::string>{"23"});
}

// Bad SQL of every shape raises Error and never crashes.
TEST_F(ServerTest, RandomTextNeverCrashes) {
    // The vocabulary mixes keywords, names from the fixture, lone quotes, brackets, comment
    // openers and placeholders. Joined at random, these almost never form valid SQL.
    const std::vector<std::string> pieces = {"SELECT",
                                             "*",
                                             "FROM",
                                             "examination",
                                             "WHERE",
                                             "(",
                                             ")",
                                             "=",
                                             "'x'",
                                             "1",
                                             "2.5",
                                             ",",
                                             "+",
                                             "-",
                                             "@v",
                                             "?",
                                             "INSERT",
                                             "INTO",
                                             "VALUES",
                                             "UPDATE",
                                             "SET",
                                             "DELETE",
                                             "EXEC",
                                             "GET_USER",
                                             "TOP",
                                             "UNION",
                                             "ALL",
                                             "CASE",
                                             "WHEN",
                                             "THEN",
                                             "ELSE",
                                             "END",
                                             "CAST",
                                             "AS",
                                             "int",
                                             "varchar(5)",
                                             "CONVERT",
                                             "DECLARE",
                                             "JOIN",
                                             "ON",
                                             "IN",
                                             "NOT",
                                             "NULL",
                                             "IS",
                                             "LIKE",
                                             "[QOR]",
                                             ".",
                                             "dbo",
                                             "GROUP",
                                             "BY",
                                             "ORDER",
                                             "DISTINCT",
                                             "GETDATE()",
                                             "DATEPART",
                                             "YEAR",
                                             "/*",
                                             "*/",
                                             "--",
                                             "\n",
                                             "'",
                                             "[",
                                             "]",
                                             ";",
                                             "1",
                                             "TF_GetEstConfig",
                                             "p30",
                                             "id_examination",
                                             "BEGIN",
                                             "IF",
                                             "RETURN"};
    // The fixed seed gives the same 1500 batches on every run, so a failure can be reproduced.
    std::mt19937 rng(28);
    int errors = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string sql;
        // Each batch has between 1 and 12 pieces, because rng() % 12 yields 0 to 11 and one is
        // added.
        int n = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) sql += pieces[rng() % pieces.size()] + " ";
        try {
            // Every batch is bound to the same integer and string parameters with a time-out of 5.
            // Only server::Error is caught here, so any other exception escapes and fails the
            // test.
            engine_->execute(sql, std::vector<Value>{std::int64_t{1}, std::string("x")}, 5);
        } catch (const server::Error& e) {
            // Each raised error must carry a non-empty message.
            EXPECT_GT(std::string(e.what()).size(), 0u);
            ++errors;
        }
    }
    // More than 1000 of the 1500 batches must fail. This confirms that the generator mostly
    // produced broken SQL rather than a trivial pass.
    EXPECT_GT(errors, 1000);
    // the engine is still fine afterwards
    EXPECT_EQ(rowTexts(rows("select count(*) from examination")), std::vector<std::string>{"4"});
}

TEST(FrontEnd, NestedDerivedTablesTranslateInLinearTime) {
    server::NoSchema schema;
    std::string sql = "select 1 as a";
    // Each round wraps the previous query in a derived table and adds a scalar subquery in WHERE,
    // building 45 levels. Translation that revisited inner levels at every level would exceed the
    // one-second bound.
    for (int i = 0; i < 45; ++i) sql = "select t.a from (" + sql + ") t where t.a = (select 1)";
    auto start = std::chrono::steady_clock::now();
    auto program = server::Translator::translate(sql, schema);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // However deeply it is nested, the whole text is still a single statement and so a single op.
    EXPECT_EQ(program.ops.size(), 1u);
}

TEST(FrontEnd, DeepNestingIsAnErrorNotACrash) {
    const std::string tooDeep =
        "Some part of your SQL statement is nested too deeply. Rewrite the query or break it "
        "up into smaller queries.";
    // 5000 nested parentheses and 300 nested derived tables both exceed the parser's nesting
    // limit. parse must throw Error with SQL Server's wording rather than crash.
    std::string sql = "select " + std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_THROW_MSG(server::Parser::parse(sql), server::Error, tooDeep);
    std::string sub = "select 1";
    for (int i = 0; i < 300; ++i) sub = "select * from (" + sub + ") t";
    EXPECT_THROW_MSG(server::Parser::parse(sub), server::Error, tooDeep);
}

// ---- types and values -------------------------------------------------------

TEST_F(ServerTest, ColumnTypesAsTheClientBuildsFields) {
    // This query mixes stored columns, functions, casts, converts and literals so that every kind
    // of result column is checked for the type the client builds its fields from.
    auto rs = rows(
        "select id_mark_mag, m1, p35, p36, QOR_Update, GETDATE() as now, CAST(m1 AS varchar(12)) "
        "as t, "
        "CONVERT(varchar(10), p36, 104) as d, 'abc' as lit, NULL as n from mark_mag");
    // GETDATE() is reported as DateTime. A varchar CAST or CONVERT and a text literal are reported
    // as Text. A bare NULL literal comes out as Integer.
    std::vector<values::Type> want = {
        values::Type::Integer,  values::Type::Float,    values::Type::Text, values::Type::DateTime,
        values::Type::DateTime, values::Type::DateTime, values::Type::Text, values::Type::Text,
        values::Type::Text,     values::Type::Integer};
    ASSERT_EQ(rs.columns.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(rs.columns[i].type, want[i]) << rs.columns[i].name;
    // Column size carries the declared length of p35 (50) and the varchar(12) given in the CAST.
    EXPECT_EQ(rs.columns[2].size, 50);
    EXPECT_EQ(rs.columns[6].size, 12);
    // Only the first 39 characters are compared. They cover five cells: 1, 12, NULL, the p36 date
    // and NULL (2+3+5+24+5). The cells after them include GETDATE(), which changes from run to
    // run.
    EXPECT_EQ(rowTexts(rs)[0].substr(0, 39), "1|12|NULL|2024-12-25 00:00:00.000|NULL|");
    // The float 12.0 cast to varchar prints as "12". CONVERT style 104 prints the date as
    // dd.mm.yyyy.
    EXPECT_EQ(cellText(rs.rows[0][6]), "12");
    EXPECT_EQ(cellText(rs.rows[0][7]), "25.12.2024");
    // m1 holds a double even though its text form shows no fraction.
    EXPECT_TRUE(std::holds_alternative<double>(rs.rows[0][1]));
}

TEST_F(ServerTest, ExpressionsWithoutAliasHaveNoName) {
    // Columns for unaliased expressions get an empty name, while a plain column keeps its own
    // name.
    auto rs = rows("select GETDATE(), 1+1, p30 from examination where id_examination = 1");
    EXPECT_EQ(columnNames(rs), (std::vector<std::string>{"", "", "p30"}));
}

TEST_F(ServerTest, ParametersBindEveryValueType) {
    // parseIso returns an optional, which is dereferenced here because the text is valid.
    values::DateTime when = *values::parseIso("2025-01-31 10:20:30.400");
    // The values bind in placeholder order: a double, a string, the same DateTime twice, a null
    // Value, and an integer key.
    run("update mark_mag set m1 = ?, p35 = ?, p36 = ?, QOR_Update = ?, m2 = ? where id_mark_mag = "
        "?",
        {2.5, std::string("11-21-101-1"), when, when, Value{}, std::int64_t{1}});
    auto rs = rows("select m1, p35, p36, QOR_Update, m2 from mark_mag where id_mark_mag = ?",
                   {std::int64_t{1}});
    // p36 keeps the time down to milliseconds, but QOR_Update comes back at midnight. That column
    // keeps only the date of the bound moment.
    EXPECT_EQ(rowTexts(rs),
              std::vector<std::string>{
                  "2.5|11-21-101-1|2025-01-31 10:20:30.400|2025-01-31 00:00:00.000|NULL"});
    // Reading p36 back yields a DateTime equal to the one that was bound, not just equal text.
    EXPECT_EQ(std::get<values::DateTime>(rs.rows[0][2]), when);
}

// A date stored as 'YYYY-MM-DD' by another writer (SQLite's date()) and one this server
// stored are the same moment to every comparison: the write-back's old-value check finds
// the row, whichever way the value was stored, and a different day still does not match.
TEST_F(ServerTest, StoredDatesCompareAsMomentsWhateverTheirText) {
    {
        // The file is opened directly through SQLite, bypassing the engine, and dates are written
        // as short text: one without a time, one without milliseconds.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "UPDATE mark_mag SET QOR_Update = '2025-01-31', "
                               "p36 = '2025-01-31 10:20:30' WHERE id_mark_mag = 1",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const values::DateTime day = *values::parseIso("2025-01-31 00:00:00.000");
    const values::DateTime moment = *values::parseIso("2025-01-31 10:20:30.000");
    // DateTime parameters must still match those foreign texts. The single affected row shows that
    // both the date-only column and the timed column compared as moments.
    EXPECT_EQ(run("UPDATE mark_mag SET m1 = ? WHERE id_mark_mag = ? AND QOR_Update = ? AND p36 = ?",
                  {13.0, std::int64_t{1}, day, moment})
                  .rowsAffected,
              1);
    // A text literal and a CONVERT result compare against the same stored texts as moments as
    // well.
    EXPECT_EQ(rowTexts(rows("select count(*) from mark_mag where QOR_Update = '2025-01-31' "
                            "and p36 > CONVERT(datetime, '2025-01-31 10:00')")),
              std::vector<std::string>{"1"});
    // now stored by the server, in its own text: the same day still matches, another not
    run("UPDATE mark_mag SET QOR_Update = ? WHERE id_mark_mag = 1", {moment});
    // The engine has now stored QOR_Update itself, keeping only the day, so midnight of the same
    // day still matches one row.
    EXPECT_EQ(run("UPDATE mark_mag SET m1 = ? WHERE id_mark_mag = ? AND QOR_Update = ?",
                  {14.0, std::int64_t{1}, day})
                  .rowsAffected,
              1);
    // Midnight of the next day matches nothing, so zero rows change.
    EXPECT_EQ(run("UPDATE mark_mag SET m1 = ? WHERE id_mark_mag = ? AND QOR_Update = ?",
                  {15.0, std::int64_t{1}, *values::parseIso("2025-02-01 00:00:00.000")})
                  .rowsAffected,
              0);
}

TEST_F(ServerTest, ExtremeDateTimesAreErrorsNotOverflows) {
    // The largest int64 of milliseconds is not wrapped. It prints as the top datetime value,
    // 9999-12-31 23:59:59.999.
    auto r = run("select ?", {values::DateTime{INT64_MAX}});
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"9999-12-31 23:59:59.999"});
    // A huge number cast to datetime gives SQL Server's arithmetic-overflow text. A year-1700 date
    // lies before 1753-01-01, the earliest value DateTimeTextRoundTrips accepts, so it is a
    // conversion failure instead.
    EXPECT_EQ(errorOf("select CAST(1e300 AS datetime)"),
              "Arithmetic overflow error converting expression to data type datetime.");
    EXPECT_EQ(errorOf("select CAST('01.01.1700' AS datetime)"),
              "Conversion failed when converting date and/or time from character string.");
    // Adding 9000 years to the current date passes year 9999, which raises the datetime overflow
    // message.
    EXPECT_EQ(errorOf("select DATEADD(year, 9000, GETDATE())"),
              "Adding a value to a 'datetime' column caused an overflow.");
}

TEST_F(ServerTest, WriteBackOfTheDatasetLayer) {
    // ADO's default update criteria: key plus the old value of each changed column
    auto r = run("UPDATE mark_mag SET m1 = ? WHERE id_mark_mag = ? AND m1 = ?",
                 {15.0, std::int64_t{1}, 12.0});
    // The old value 12 matches, so one row changes and m1 becomes 15.
    EXPECT_EQ(r.rowsAffected, 1);
    // Repeating the write with the stale old value 12 now finds no row. The client sees zero rows
    // affected.
    r = run("UPDATE mark_mag SET m1 = ? WHERE id_mark_mag = ? AND m1 = ?",
            {16.0, std::int64_t{1}, 12.0});
    EXPECT_EQ(r.rowsAffected, 0);
    // The insert and SCOPE_IDENTITY run in one batch. The batch reports one affected row and
    // exactly one result set, which holds the new identity value 3.
    r =
        run("INSERT INTO QORTeacher (id_teacher, id_qor_login) VALUES (?, ?) SELECT "
            "SCOPE_IDENTITY() AS id",
            {std::int64_t{9}, std::int64_t{19}});
    EXPECT_EQ(r.rowsAffected, 1);
    ASSERT_EQ(r.resultSets.size(), 1u);
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"3"});
    // A Cyrillic text parameter is written into a table with an explicit key, with no identity
    // read back.
    run("INSERT INTO poseshal (id_poseshal, poseshal) VALUES (?, ?)",
        {std::int64_t{7}, std::string("болен")});
    // [table] is bracketed because table is a keyword. @@IDENTITY returns 1, the first identity
    // value issued for QOR_LOG.
    r = run("INSERT INTO QOR_LOG ([table], row_id) VALUES (?, ?) SELECT @@IDENTITY",
            {std::string("mark_mag"), std::int64_t{1}});
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"1"});
    // Deleting by the key just inserted reports exactly one row.
    EXPECT_EQ(run("DELETE FROM poseshal WHERE id_poseshal = ?", {std::int64_t{7}}).rowsAffected, 1);
}

TEST_F(ServerTest, TextComparesWithoutCaseForCyrillicAndLatin) {
    // The column name matches in either case, P30 or p30. The Cyrillic value matches ignoring
    // case, as 'экзамен' finds "Экзамен".
    EXPECT_EQ(rowTexts(rows("select id_examination from examination where P30 = 'экзамен'")),
              std::vector<std::string>{"1"});
    EXPECT_EQ(rowTexts(rows("select id_examination from examination where p30 = 'ЗАЧЕТ'")),
              std::vector<std::string>{"2"});
    // the Latin c of "Курc/пр" is not the Cyrillic с
    EXPECT_EQ(rowTexts(rows("select id_examination from examination where P30 = 'КУРС/ПР'")),
              std::vector<std::string>{});
    EXPECT_EQ(rowTexts(rows("select id_examination from examination where P30 = 'КУРC/ПР'")),
              std::vector<std::string>{"3"});
    // Sorting ignores case, so lower-case "борисов" falls between "Алексеева" and "Иванов".
    EXPECT_EQ(rowTexts(rows("select s_fio from s_fio order by s_fio")),
              (std::vector<std::string>{"Алексеева Анна", "борисов Борис", "Иванов Иван"}));
    // LIKE ignores case too: the upper-case pattern 'БОР%' finds the lower-case name.
    EXPECT_EQ(rowTexts(rows("select s_fio from s_fio where s_fio like 'БОР%'")),
              std::vector<std::string>{"борисов Борис"});
    // The bracket class [аб] lists lower-case letters but still matches names that begin with
    // capital А.
    EXPECT_EQ(rowTexts(rows("select s_fio from s_fio where s_fio like '[аб]%' order by 1")),
              (std::vector<std::string>{"Алексеева Анна", "борисов Борис"}));
    // UPPER and LOWER handle Cyrillic, and = ignores trailing blanks: 'Abc' equals 'aBC  '. All
    // three conditions hold on one row.
    EXPECT_EQ(rowTexts(rows("select count(*) from s_fio where UPPER(s_fio) = 'ИВАНОВ ИВАН' and "
                            "LOWER(s_fio) = 'иванов иван' and 'Abc' = 'aBC  '")),
              std::vector<std::string>{"1"});
    // leading blanks count: " н/п" is not "н/п"
    EXPECT_EQ(rowTexts(rows("select id_estimation from estimation where p31 = 'н/п'")),
              std::vector<std::string>{});
    // With its leading blank, ' Н/П' matches the stored " н/п" ignoring case, while 'н/п' without
    // the blank did not.
    EXPECT_EQ(rowTexts(rows("select id_estimation from estimation where p31 = ' Н/П'")),
              std::vector<std::string>{"6"});
}

TEST_F(ServerTest, PlusConcatenatesTextAndAddsNumbers) {
    // + concatenates two texts and adds two numbers. A numeric text such as '1' converts, so '1' +
    // 2 gives 3, unlike 'abc' + 1 in the error cases. Adding NULL yields NULL.
    EXPECT_EQ(
        rowTexts(rows(
            "select 'a' + 'b', 1 + 2, '1' + 2, 1.5 + 1, 'x' + NULL, p30 + '!' from examination "
            "where id_examination = 2")),
        std::vector<std::string>{"ab|3|3|2.5|NULL|Зачет!"});
    // Integer division truncates, so 7 / 2 is 3. A decimal operand keeps the fraction, so 7.0 / 2
    // is 3.5.
    EXPECT_EQ(rowTexts(rows("select 7 / 2, 7 % 3, 7.0 / 2")), std::vector<std::string>{"3|1|3.5"});
}

TEST_F(ServerTest, DatesFollowDateFormatAndStyles) {
    // Under dmy, '05.03.2025' is read as 5 March. The setting lasts for the session and applies to
    // later statements.
    run("SET DATEFORMAT dmy");
    run("update mark_mag set p36 = '05.03.2025'");
    EXPECT_EQ(rowTexts(rows("select p36 from mark_mag")),
              std::vector<std::string>{"2025-03-05 00:00:00.000"});
    // '01/03/2025' is 1 March under dmy, while the ISO text is unaffected by DATEFORMAT. All three
    // comparisons hold.
    EXPECT_EQ(
        rowTexts(rows(
            "select count(*) from mark_mag where p36 = '05.03.2025' and p36 > '01/03/2025' and "
            "p36 < '2025-04-01'")),
        std::vector<std::string>{"1"});
    // After switching to mdy, the slash date '05/03/2025' becomes 3 May.
    run("SET DATEFORMAT mdy");
    EXPECT_EQ(rowTexts(rows("select CAST('05/03/2025' AS datetime)")),
              std::vector<std::string>{"2025-05-03 00:00:00.000"});
    // Style 104 reads day-month whatever DATEFORMAT says. 2026-12-10 is a Thursday, and dw gives
    // 5, counting Sunday as day 1.
    EXPECT_EQ(rowTexts(rows(
                  "select CONVERT(datetime, '05.03.2025', 104), CONVERT(varchar(10), "
                  "CONVERT(datetime, '2025-03-05 13:14:15'), 104), DATEPART(month, '2025-03-05'), "
                  "DATEPART(dw, '2026-12-10'), YEAR(CONVERT(datetime, '05.03.2025', 104))")),
              std::vector<std::string>{"2025-03-05 00:00:00.000|05.03.2025|3|5|2025"});
    // Seven days after 28 February 2025 crosses the non-leap February to 7 March. Adding the
    // integer 1 to a datetime adds one day, giving 1 March.
    EXPECT_EQ(
        rowTexts(rows(
            "select DATEADD(day, 7, CONVERT(datetime, '28.02.2025', 104)), "
            "DATEDIFF(day, '2025-02-28', '2025-03-07'), CONVERT(datetime, '28.02.2025', 104) + 1")),
        std::vector<std::string>{"2025-03-07 00:00:00.000|7|2025-03-01 00:00:00.000"});
    // Only the year part of GETDATE() is checked, because the full value changes from run to run.
    auto now = rows("select GETDATE(), DATEPART(YEAR, GETDATE())");
    EXPECT_EQ(std::get<std::int64_t>(now.rows[0][1]), currentYear());
}

TEST_F(ServerTest, DateTimeTextRoundTrips) {
    // These texts cover both ends of the range, a leap day, and .997 milliseconds, and each must
    // format back to exactly the same text.
    for (const char* text : {"1900-01-01 00:00:00.000", "2024-02-29 23:59:59.997",
                             "1753-01-01 00:00:00.000", "9999-12-31 23:59:59.999"}) {
        auto t = values::parseIso(text);
        ASSERT_TRUE(t) << text;
        EXPECT_EQ(values::formatIso(*t), text);
    }
    // msecs counts from 1900-01-01 00:00, so one day later is 86,400,000.
    EXPECT_EQ(values::parseIso("1900-01-02")->msecs, 86'400'000);
    // 29 February 2023 and 31 April do not exist, so both parses return an empty optional.
    EXPECT_FALSE(values::parseIso("2023-02-29"));
    EXPECT_FALSE(values::parseDateText("31.04.2024", "dmy", 104));
    // Style -1 gives the month abbreviation, then the hour padded with a space and AM/PM, hence
    // the double blank in "2026  1:05PM".
    EXPECT_EQ(values::formatStyle(*values::parseIso("2026-12-10 13:05:00"), -1),
              "Dec 10 2026  1:05PM");
}

// ---- the dialect, statement by statement ----------------------------------------

struct DialectCase {
    // Each DialectCase holds the batch to run and the expected rows of its last result set.
    const char* name;
    std::string sql;
    std::vector<std::string> rows;  // of the last result set
};

// This PrintTo overload makes gtest print only the case name in failure output.
void PrintTo(const DialectCase& c, std::ostream* os) {
    *os << c.name;
}

class Dialect : public ServerTest, public ::testing::WithParamInterface<DialectCase> {};

TEST_P(Dialect, MeansWhatSqlServerMeans) {
    // Batches may contain several statements, so only the final result set is compared. The ASSERT
    // keeps back() from being called on an empty list.
    auto r = run(GetParam().sql);
    ASSERT_FALSE(r.resultSets.empty()) << GetParam().sql;
    EXPECT_EQ(rowTexts(r.resultSets.back()), GetParam().rows) << GetParam().sql;
}

// TOP inside a UNION ALL branch limits only that branch. UNION removes duplicates while UNION ALL
// keeps them. DISTINCT treats 'А' and 'а' as one value. @@ROWCOUNT reads 3 after the preceding
// select returned three rows. A DEFAULT VALUES insert leaves row_id NULL. Joins, subqueries and
// updates through an alias all follow SQL Server's reading.
INSTANTIATE_TEST_SUITE_P(
    Server, Dialect,
    ::testing::Values(
        DialectCase{"TopWithOrder",
                    "select top 2 id_student from s_fio order by id_student desc",
                    {"1003", "1002"}},
        DialectCase{
            "TopInParentheses", "select top (1) p31 from estimation order by p31", {" н/п"}},
        DialectCase{"TopZero", "select top 0 * from s_fio", {}},
        DialectCase{"Distinct", "select distinct id_group from s_fio", {"11"}},
        DialectCase{"DistinctIgnoresCase",
                    "select count(*) from (select distinct p from (select 'А' as p union all "
                    "select 'а') x) y",
                    {"1"}},
        DialectCase{"UnionAllKeepsDuplicates",
                    "select 1 as a union all select 1 union all select 2",
                    {"1", "1", "2"}},
        DialectCase{"UnionRemovesDuplicates",
                    "select 1 as a union select 1 union select 2 order by a",
                    {"1", "2"}},
        DialectCase{
            "TopInsideUnion",
            "select top 1 id_student from s_fio union all select top 1 id_teacher from t_fio",
            {"1001", "5"}},
        DialectCase{"LeftJoin",
                    "select k.sn_f1, r.id_rrnkKrdt from kafedra k left outer join RRNKkrdt r on "
                    "r.id_kafedra = "
                    "k.id_kafedra and r.prov_reyt < 0 order by k.id_kafedra",
                    {"ВМ|43", "Ф|NULL"}},
        DialectCase{"CrossJoin", "select count(*) from semester cross join f_est", {"6"}},
        DialectCase{
            "CommaJoin", "select count(*) from semester s, f_est f where f.id_f_e = 1", {"2"}},
        DialectCase{"GroupByHaving",
                    "select id_kafedra, count(*) as n from RRNKkrdt group by id_kafedra having "
                    "count(*) > 1",
                    {"31|2"}},
        DialectCase{"InSubquery",
                    "select s_fio from s_fio where id_student in (select id_student from mark_mag)",
                    {"Иванов Иван"}},
        DialectCase{"NotExists",
                    "select count(*) from s_fio s where not exists (select * from mark_mag m where "
                    "m.id_student = "
                    "s.id_student)",
                    {"2"}},
        DialectCase{
            "DerivedTable", "select t.n from (select count(*) as n from s_fio) as t", {"3"}},
        DialectCase{"ScalarSubquery",
                    "select (select max(u_god) from a_year) - (select min(u_god) from a_year)",
                    {"11"}},
        DialectCase{"SimpleCase",
                    "select case id_f_e when 1 then 'main' when 9 then 'fx' else 'other' end from "
                    "f_est order by "
                    "id_f_e",
                    {"main", "fx", "other"}},
        DialectCase{"IsNullAndCoalesce",
                    "select ISNULL(NULL, 5), COALESCE(NULL, NULL, 'x'), NULLIF(1, 1)",
                    {"5|x|NULL"}},
        DialectCase{"BetweenAndLike",
                    "select count(*) from s_fio where id_student between 1001 and 1002 and s_fio "
                    "not like '%БОРИС%'",
                    {"2"}},
        DialectCase{
            "StringFunctions",
            "select LEN('abc  '), SUBSTRING('Иванов', 2, 3), LEFT('Иванов', 2), RIGHT('Иванов', "
            "2), "
            "LTRIM('  a'), RTRIM('a  ') + '|', REPLACE('a-b', '-', '+'), CHARINDEX('в', 'Иванов'), "
            "UPPER('ёж')",
            {"3|ван|Ив|ов|a|a||a+b|2|ЁЖ"}},
        DialectCase{
            "Numbers",
            "select ROUND(2.567, 2), FLOOR(2.5), CEILING(2.1), ABS(-3), POWER(2, 10), 10 % 4",
            {"2.57|2|3|3|1024|2"}},
        DialectCase{
            "CastAndConvert",
            "select CAST(12.0 AS varchar(10)), CAST('42' AS int) + 1, CAST(7 AS float) / 2, "
            "CONVERT(varchar(3), 'abcdef'), CAST(2.9 AS int)",
            {"12|43|3.5|abc|2"}},
        DialectCase{
            "BracketedNames",
            "select [P30] as [Вид контроля] from [dbo].[examination] where [id_examination] = 2",
            {"Зачет"}},
        DialectCase{"AliasEqualsForm",
                    "select name = p43 from semester where id_semester = 22",
                    {"Весенний"}},
        DialectCase{
            "ThreePartColumns",
            "select dbo.semester.p43 from qor..semester where qor.dbo.semester.id_semester = 21",
            {"Осенний"}},
        DialectCase{
            "UpdateWithJoin",
            "update s_fio set id_group = 12 from s_fio s inner join mark_mag m on m.id_student = "
            "s.id_student select id_student, id_group from s_fio order by id_student",
            {"1001|12", "1002|11", "1003|11"}},
        DialectCase{"DeleteTop", "delete top (2) from s_fio select count(*) from s_fio", {"1"}},
        DialectCase{"InsertDefaultValues",
                    "insert into QOR_LOG default values select count(*), max(row_id) from QOR_LOG",
                    {"1|NULL"}},
        DialectCase{"InsertWithoutColumnList",
                    "insert into QORTeacher values (9, 99) select id_qor_teacher, id_teacher from "
                    "QORTeacher where "
                    "id_qor_login = 99",
                    {"3|9"}},
        DialectCase{
            "CommentsAndNoSemicolons",
            "-- the first\nselect 1 as a /* a block\n over lines */ select 2 as b; select 3 as c",
            {"3"}},
        DialectCase{"NStrings", "select N'Привет' + N' мир'", {"Привет мир"}},
        DialectCase{"SystemFunctions",
                    "select * from s_fio select DB_NAME(), SUSER_SNAME(), @@ROWCOUNT",
                    {"QOR|sa|3"}},
        DialectCase{"UpdateByAlias",
                    "update s set id_group = 13 from s_fio s where s.id_student = 1003 select "
                    "id_group from s_fio "
                    "where id_student = 1003",
                    {"13"}}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- variables and control flow ---------------------------------------------

TEST_F(ServerTest, VariablesDeclareSetAndSelect) {
    // @s is declared varchar(5), so 'abcdefg' is cut to 'abcde'. SELECT assignment over several
    // rows keeps the last row in order. Assignments produce no result set, so only the final
    // SELECT yields one.
    auto r =
        run("DECLARE @n int, @s varchar(5) = 'abcdefg' SET @n = 40 SET @n += 2 "
            "DECLARE @cnt int SELECT @cnt = COUNT(*) FROM s_fio "
            "DECLARE @last varchar(70) SELECT @last = s_fio FROM s_fio ORDER BY id_student "
            "SELECT @n AS n, @s AS s, @cnt AS cnt, @last AS last");
    ASSERT_EQ(r.resultSets.size(), 1u);
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"42|abcde|3|борисов Борис"});
    // The declared varchar type of the variable is kept, and the column is reported as Text.
    EXPECT_EQ(r.resultSets[0].columns[1].type, values::Type::Text);
    // no rows leave the variable as it was
    r = run("DECLARE @v int SET @v = 5 SELECT @v = id_student FROM s_fio WHERE 1 = 0 SELECT @v");
    // The assignment over an empty set leaves @v at the 5 set earlier.
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"5"});
}

TEST_F(ServerTest, AFailedStatementLeavesTheTransactionOpen) {
    // The duplicate-key insert fails, but the open transaction survives. The later insert and the
    // COMMIT still take effect.
    run("BEGIN TRANSACTION");
    EXPECT_NE(errorOf("INSERT INTO semester VALUES (21, 'dup')"), "(no error)");
    run("INSERT INTO semester VALUES (60, 'kept')");
    run("COMMIT TRANSACTION");
    // Row 21 is unchanged, and 60 was committed with the open transaction.
    EXPECT_EQ(rowTexts(rows("select id_semester from semester where id_semester >= 21 order by 1")),
              (std::vector<std::string>{"21", "22", "60"}));
    // After the COMMIT no transaction remains, so ROLLBACK reports that nothing matches it.
    EXPECT_EQ(errorOf("ROLLBACK TRANSACTION"),
              "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
}

TEST_F(ServerTest, IfBeginEndAndTransactions) {
    auto r =
        run("IF EXISTS (SELECT * FROM semester WHERE id_semester = 21) BEGIN SELECT 'yes' END ELSE "
            "SELECT 'no'");
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"yes"});
    // The bare ROLLBACK, without the TRANSACTION keyword, undoes the insert made in the same
    // batch.
    run("BEGIN TRAN INSERT INTO semester VALUES (30, 'x') ROLLBACK");
    EXPECT_EQ(rowTexts(rows("select count(*) from semester where id_semester = 30")),
              std::vector<std::string>{"0"});
    // The long form, BEGIN TRANSACTION ... COMMIT TRANSACTION, keeps the row.
    run("BEGIN TRANSACTION INSERT INTO semester VALUES (31, 'x') COMMIT TRANSACTION");
    EXPECT_EQ(rowTexts(rows("select count(*) from semester where id_semester = 31")),
              std::vector<std::string>{"1"});
}

// ---- procedures -------------------------------------------------------------

TEST_F(ServerTest, ProcedureOutputsReturnValuesAndNumbers) {
    // @a has no default and so must be supplied. @b defaults to 10. Only @sum has its last flag
    // set, matching its OUTPUT use below.
    server::ParameterDef a{"@a", values::Type::Integer, 0, std::nullopt, false};
    server::ParameterDef b{"@b", values::Type::Integer, 0, Value{std::int64_t{10}}, false};
    server::ParameterDef sum{"@sum", values::Type::Integer, 0, Value{}, true};
    // The name is registered twice with numbers 1 and 2, in the style of numbered procedures
    // called as name;2. Number 1 sets @sum to a + b and returns twice the sum.
    engine_->registry().addProcedure({"AddUp", 1, {a, b, sum}, [](server::ProcedureContext& ctx) {
                                          std::int64_t s = std::get<std::int64_t>(ctx.arg("@a")) +
                                                           std::get<std::int64_t>(ctx.arg("@b"));
                                          ctx.setOutput("@sum", s);
                                          ctx.setReturnValue(s * 2);
                                      }});
    engine_->registry().addProcedure({"AddUp", 2, {a}, [](server::ProcedureContext& ctx) {
                                          ctx.setReturnValue(
                                              -std::get<std::int64_t>(ctx.arg("@a")));
                                      }});
    // With only @a = 1 passed, @b takes its default: sum 11, return value 22. EXEC @r = captures
    // the return value.
    auto r = run("DECLARE @r int, @s int EXEC @r = AddUp 1, @sum = @s OUTPUT SELECT @r, @s");
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"22|11"});
    // ;2 selects the second body. The text '5' converts to the integer parameter, and the return
    // value -5 appears on the result.
    r = run("EXECUTE [dbo].[AddUp];2 @a = '5'");
    EXPECT_EQ(r.returnValue, -5);
    // callProcedure writes results back into the args vector. Here @a = 2 and @b = 3 give @sum 5
    // and a return value of 10 in @RETURN_VALUE.
    std::vector<values::Argument> args = {{"@RETURN_VALUE", Value{}, values::Type::Integer, true},
                                          {"@a", std::int64_t{2}, values::Type::Integer, false},
                                          {"@b", std::int64_t{3}, values::Type::Integer, false},
                                          {"@sum", Value{}, values::Type::Integer, true}};
    // The name is qualified with catalog and schema and carries the ;1 number suffix.
    r = engine_->callProcedure("qor.dbo.AddUp;1", args);
    EXPECT_EQ(r.returnValue, 10);
    EXPECT_EQ(cellText(args[0].value), "10");
    EXPECT_EQ(cellText(args[3].value), "5");
    // A text argument that cannot become int gives SQL Server's parameter-conversion message.
    EXPECT_EQ(errorOf("EXEC AddUp 'abc'"), "Error converting data type varchar to int.");
}

TEST_F(ServerTest, ProcedureErrorUndoesItsWrites) {
    // The body writes through ctx.run and then throws. The engine must undo that insert and pass
    // on the thrown message unchanged.
    engine_->registry().addProcedure({"Fails", 1, {}, [](server::ProcedureContext& ctx) {
                                          ctx.run("INSERT INTO semester VALUES (40, 'x')");
                                          throw server::Error("Нет прав на изменение.");
                                      }});
    EXPECT_EQ(errorOf("EXEC Fails"), "Нет прав на изменение.");
    EXPECT_EQ(rowTexts(rows("select count(*) from semester where id_semester = 40")),
              std::vector<std::string>{"0"});
}

TEST_F(ServerTest, ComputedViewsAndGlobalRegistry) {
    // A computed view is a callback that returns a whole ResultSet. Queries can join it like a
    // stored table.
    engine_->registry().addView("v_Numbers", [](server::ProcedureContext&) {
        values::ResultSet rs;
        rs.columns = {{"n", values::Type::Integer, 0}, {"name", values::Type::Text, 10}};
        rs.rows = {{std::int64_t{1}, std::string("Один")}, {std::int64_t{2}, std::string("два")}};
        return rs;
    });
    auto rs = rows(
        "select v.name, e.P30 from dbo.v_Numbers v inner join examination e on e.id_examination = "
        "v.n "
        "where v.name = 'ОДИН'");
    // The view is joined under a dbo-qualified name, and its text compares ignoring case, so
    // 'ОДИН' finds "Один".
    EXPECT_EQ(rowTexts(rs), std::vector<std::string>{"Один|Экзамен"});
    // The size declared for the view's column, 10, is reported in the metadata.
    EXPECT_EQ(rs.columns[0].size, 10);
}

// ---- time-out ---------------------------------------------------------------

TEST_F(ServerTest, ExceededTimeOutRaises) {
    auto start = std::chrono::steady_clock::now();
    // Fourteen cross joins make far too many rows to count within the time-out of 1 passed to
    // execute. The engine must stop with "Query timeout expired".
    EXPECT_THROW_MSG(
        engine_->execute(
            "select count(*) from s_fio a cross join s_fio b cross join s_fio c cross join s_fio d "
            "cross join t_fio e cross join examination f cross join estimation g cross join "
            "a_year h cross join kafedra i cross join sem_login j cross join sem_login k cross "
            "join "
            "sem_login l cross join sem_login m cross join sem_login n",
            {}, 1),
        server::Error, "Query timeout expired");
    // The error must arrive within five seconds, and the engine still answers queries afterwards.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(rowTexts(rows("select count(*) from s_fio")), std::vector<std::string>{"3"});
}

// ---- several connections, killed processes -------------------------------------

TEST_F(ServerTest, TwoConnectionsShareOneFile) {
    // A second Engine opened on the same file sees rows written through the fixture's engine.
    auto other = server::Engine::open(path_, "sa", "secret");
    run("insert into semester values (50, 'общий')");
    auto r = other->execute("select p43 from semester where id_semester = 50");
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"общий"});
    // The other connection holds an open write transaction on semester 50. The thread commits it
    // after 300 ms.
    other->execute("BEGIN TRAN UPDATE semester SET p43 = 'занят' WHERE id_semester = 50");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->execute("COMMIT");
    });
    // the writer waits for the lock instead of failing at once
    run("UPDATE semester SET p43 = 'второй' WHERE id_semester = 50");
    // The join comes before the check, so the other connection's commit has finished. The final
    // value "второй" shows the waiting update ran after it.
    release.join();
    EXPECT_EQ(rowTexts(rows("select p43 from semester where id_semester = 50")),
              std::vector<std::string>{"второй"});
}

TEST(Durability, AKilledProcessLosesNothingCommitted) {
    TempDir dir;
    std::string path = dir.file("kill.db");
    server::Engine::create(path, "sa", "pw");
    {
        auto e = server::Engine::open(path, "sa", "pw");
        // The block closes this engine before fork, so the child works through its own connection.
        e->execute("CREATE TABLE marks (id int IDENTITY(1,1) PRIMARY KEY, student int, m1 float)");
    }
    // The pipe carries a single byte from child to parent. It means all writes are done and the
    // uncommitted transaction is open.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // In the child, any exception exits with 2 and a failed write with 3. _exit skips the
    // destructors and exit handlers inherited from the test process.
    if (child == 0) {
        close(ready[0]);
        try {
            auto e = server::Engine::open(path, "sa", "pw");
            for (int i = 1; i <= 50; ++i)
                e->execute("INSERT INTO marks (student, m1) VALUES (?, ?)",
                           std::vector<Value>{std::int64_t{i}, static_cast<double>(i) / 2});
            e->execute(
                "BEGIN TRAN INSERT INTO marks (student, m1) VALUES (999, 0)");  // never committed
            char ok = 'k';
            if (write(ready[1], &ok, 1) != 1) _exit(3);
            // The child waits forever with its transaction open, until the parent kills it.
            for (;;) pause();
        } catch (...) {
            _exit(2);
        }
    }
    close(ready[1]);
    char got = 0;
    // read blocks until the child's byte arrives. If the child died first, read returns 0 and the
    // assertion fails.
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // WIFSIGNALED confirms the child died from the kill, not from exit code 2 or 3.
    ASSERT_TRUE(WIFSIGNALED(status));
    auto e = server::Engine::open(path, "sa", "pw");
    auto r = e->execute("SELECT COUNT(*), SUM(m1), MAX(student) FROM marks");
    // The 50 committed rows survive. m1 sums i/2 over 1 to 50, which is 1275/2 = 637.5. The
    // uncommitted student 999 is gone, so MAX is 50.
    EXPECT_EQ(rowTexts(r.resultSets[0]), std::vector<std::string>{"50|637.5|50"});
}

// ---- translation cache --------------------------------------------------------

TEST_F(ServerTest, CreateTableKeepsItsConstraints) {
    // Column constraints and table constraints are mixed, including a named primary key, a unique
    // pair, a foreign key and two CHECKs. The tests below exercise each one.
    run("CREATE TABLE plan (id int IDENTITY(1,1) NOT NULL, CONSTRAINT PK_plan PRIMARY KEY "
        "CLUSTERED (id), "
        "code varchar(10) NOT NULL CHECK (LEN(code) > 1), id_semester int, hours int DEFAULT 0, "
        "CONSTRAINT UQ_plan UNIQUE (code, id_semester), "
        "CONSTRAINT FK_plan FOREIGN KEY (id_semester) REFERENCES semester (id_semester), CHECK "
        "(hours >= 0))");
    run("INSERT INTO plan (code, id_semester) VALUES ('ab', 21)");
    // The IDENTITY column starts at 1, and hours takes its DEFAULT of 0.
    EXPECT_EQ(rowTexts(rows("select id, code, hours from plan")),
              std::vector<std::string>{"1|ab|0"});
    // 'AB' collides with 'ab' under UQ_plan, because text compares ignoring case. The message
    // names dbo.plan.
    EXPECT_EQ(errorOf("INSERT INTO plan (code, id_semester) VALUES ('AB', 21)"),
              "Violation of PRIMARY KEY or UNIQUE KEY constraint. Cannot insert duplicate key in "
              "object 'dbo.plan'.");
    // LEN('x') is 1, which fails CHECK (LEN(code) > 1).
    EXPECT_EQ(errorOf("INSERT INTO plan (code, id_semester) VALUES ('x', 21)"),
              "The statement conflicted with a CHECK constraint in database \"QOR\".");
    // hours = -1 fails the table-level CHECK (hours >= 0).
    EXPECT_EQ(errorOf("INSERT INTO plan (code, id_semester, hours) VALUES ('cd', 21, -1)"),
              "The statement conflicted with a CHECK constraint in database \"QOR\".");
    // Semester 99 does not exist, so the foreign key rejects the row.
    EXPECT_EQ(errorOf("INSERT INTO plan (code, id_semester) VALUES ('ef', 99)"),
              "The statement conflicted with a FOREIGN KEY constraint in database \"QOR\".");
    // Leaving out the NOT NULL column code gives the column-and-table message.
    EXPECT_EQ(
        errorOf("INSERT INTO plan (id_semester) VALUES (21)"),
        "Cannot insert the value NULL into column 'code', table 'QOR.dbo.plan'; column does not "
        "allow nulls.");
}

TEST_F(ServerTest, ViewsKeepTheTypesOfTheirExpressions) {
    // The view's columns are a converted datetime, a cast varchar(8), arithmetic on m1, and the
    // key.
    run("CREATE VIEW marks_v AS SELECT id_mark_mag, CONVERT(datetime, '01.09.2025', 104) AS since, "
        "CAST(m1 AS varchar(8)) AS mark, m1 * 2 AS twice FROM mark_mag");
    for (const char* sql :
         {"select * from marks_v", "select since, mark, twice, id_mark_mag from marks_v v"}) {
        auto rs = rows(sql);
        std::map<std::string, values::Column> cols;
        // Columns are looked up by name because the two queries list them in different orders.
        for (const auto& c : rs.columns) cols[c.name] = c;
        EXPECT_EQ(cols["since"].type, values::Type::DateTime) << sql;
        EXPECT_EQ(cols["mark"].type, values::Type::Text) << sql;
        EXPECT_EQ(cols["mark"].size, 8) << sql;
        EXPECT_EQ(cols["id_mark_mag"].type, values::Type::Integer) << sql;
        ASSERT_EQ(rs.rows.size(), 1u);
        // since is column 1 under select * and column 0 in the explicit list, so either position
        // may hold the DateTime.
        EXPECT_TRUE(std::holds_alternative<values::DateTime>(rs.rows[0][0]) ||
                    std::holds_alternative<values::DateTime>(rs.rows[0][1]))
            << sql;
    }
    // After DROP VIEW, the name resolves to nothing and gives the invalid-object error.
    run("DROP VIEW marks_v");
    EXPECT_EQ(errorOf("select * from marks_v"), "Invalid object name 'marks_v'.");
}

TEST_F(ServerTest, TranslationsAreCachedByExactText) {
    // cachedTranslations counts the entries in the translation cache. The count is taken before
    // and compared after, so earlier fixture work does not matter.
    std::size_t before = engine_->cachedTranslations();
    run("select * from examination where id_examination = ?", {std::int64_t{1}});
    // The same text with a different bound value reuses the entry, so the count grows by one only.
    run("select * from examination where id_examination = ?", {std::int64_t{2}});
    EXPECT_EQ(engine_->cachedTranslations(), before + 1);
    // An extra blank makes a new key, because entries are looked up by the exact text.
    run("select * from examination where id_examination =  ?", {std::int64_t{2}});
    EXPECT_EQ(engine_->cachedTranslations(), before + 2);
    // a schema change drops the cache; a batch that changes the schema is never cached
    run("CREATE TABLE extra (id int)");
    // The CREATE TABLE batch empties the cache entirely and adds no entry of its own.
    EXPECT_EQ(engine_->cachedTranslations(), 0u);
    run("select * from extra");
    run("insert into extra values (1)");
    // The new table is usable at once for inserts and selects after the cache was dropped.
    EXPECT_EQ(rowTexts(rows("select * from extra")), std::vector<std::string>{"1"});
}

TEST(FrontEnd, PrintsSqliteForTheCommonShapes) {
    server::NoSchema schema;
    // TOP becomes LIMIT at the end, bracketed names become double-quoted, and the catalog and
    // schema prefix is dropped.
    auto p = server::Translator::translate("select TOP 3 [a] from [QOR].[dbo].[t] order by a desc",
                                           schema);
    ASSERT_EQ(p.ops.size(), 1u);
    EXPECT_EQ(p.ops[0].sql.text, "SELECT \"a\" FROM \"t\" ORDER BY \"a\" DESC LIMIT 3");
    p = server::Translator::translate("select 1 select 2; select 3 -- c\n/* x /* nested */ */",
                                      schema);
    EXPECT_EQ(p.ops.size(), 3u);
    // The N prefix and outer quotes are stripped and '' collapses to a single quote. In a
    // bracketed name, ]] stands for ]. @v, ? and 1.5e3 each get their own token kind.
    auto tokens = server::Lexer::tokenize("N'it''s' [a]]b] @v ? 1.5e3");
    EXPECT_EQ(tokens[0].text, "it's");
    EXPECT_EQ(tokens[1].text, "a]b");
    EXPECT_EQ(tokens[2].kind, server::TokenKind::Variable);
    EXPECT_EQ(tokens[3].kind, server::TokenKind::Placeholder);
    EXPECT_EQ(tokens[4].kind, server::TokenKind::Decimal);
}

}  // namespace
}  // namespace servertest
