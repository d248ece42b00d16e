#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "db/Backend.h"
#include "db/odbc/OdbcApi.h"
#include "db/odbc/OdbcDiagnostics.h"

namespace db::odbc {

// How a date-time value travels as a parameter.
enum class DateTimeForm {
    // Text "yyyy-mm-ddThh:mm:ss.fff" that the server converts to the type of whatever it
    // meets: a DATETIME column gets exactly its own 1/300-second step back (a DATETIME2
    // parameter would be compared exactly and miss .997), DATETIME2 and DATE columns get
    // their value; the "T" form is read the same under every SET DATEFORMAT.
    IsoText,
    // Text "yyyy-mm-dd hh:mm:ss[.fff]", the form SQLite keeps and compares as text.
    SqliteText,
};

// One statement handle, freed on every path. It keeps the warnings of its earlier calls
// so a later failure reports them together with its own error.
class Statement {
  public:
    // `wide`: statement text, column names and messages go through the wide calls, as
    // they must for a driver that reads narrow text as Latin-1 on a connection opened
    // wide (FreeTDS); a driver with only narrow calls takes UTF-8 through them (SQLite),
    // since the driver manager would cut each wide character to one byte.
    Statement(SQLHDBC dbc, int timeoutSeconds, bool wide);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT handle() const { return h_; }

    // Binds `value` as parameter `number` (1-based). Output parameters of an unknown
    // value take `declared` as their type. The value must outlive the execution.
    void bind(SQLUSMALLINT number, const Value& value, bool output, Type declared,
              DateTimeForm form);
    // The value an output parameter holds after the statement ran.
    Value outputValue(SQLUSMALLINT number) const;

    // Runs `text` with the bound parameters in one request and reads every result: row
    // sets and row counts in order. A count the server did not send (SET NOCOUNT ON)
    // leaves rowsAffected at -1.
    BatchResult execute(const std::string& text);

    // Throws on a failure of a call on this handle; remembers its warnings.
    void check(SQLRETURN rc);

  private:
    struct Buffer;
    void collect(BatchResult& out);
    // A result column's name, and its type, size and scale through the references.
    std::string describe(SQLUSMALLINT column, SQLSMALLINT& sqlType, SQLULEN& size,
                         SQLSMALLINT& scale);

    SQLHSTMT h_ = SQL_NULL_HSTMT;
    bool wide_ = true;
    std::vector<Message> warnings_;
    std::vector<std::unique_ptr<Buffer>> buffers_;  // by parameter number - 1
};

}  // namespace db::odbc
