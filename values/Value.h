#pragma once

// The value vocabulary the dataset layer and the embedded server share: a column's
// type, a date-time, one value, result sets, a batch's result and a procedure argument.
// Standard C++ only; nothing of ours below it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace values {

// Column and parameter types as the client sees them.
enum class Type { Null, Integer, Float, Text, DateTime };

// A date and time without zone, as SQL Server's datetime: milliseconds since
// 1900-01-01 00:00:00.
struct DateTime {
    std::int64_t msecs = 0;
    friend bool operator==(DateTime, DateTime) = default;
    friend auto operator<=>(DateTime, DateTime) = default;
};

// One value: NULL, integer, float, text (UTF-8) or date-time.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, DateTime>;

struct Column {
    Column() = default;
    // {name, type, size} as before the client's type was known
    Column(std::string name_, Type type_, int size_ = 0, std::string sqlType_ = {},
           bool nullable_ = true)
        : name(std::move(name_)),
          type(type_),
          size(size_),
          sqlType(std::move(sqlType_)),
          nullable(nullable_) {}

    std::string name;
    Type type = Type::Null;
    int size = 0;  // declared length of a text column, 0 when unknown or not text
    // The type a SQL Server client would see, lower case: "int", "bigint", "smallint",
    // "tinyint", "bit", "float", "real", "datetime", "date", "decimal(p,s)", "nvarchar",
    // "varchar", "nvarchar(max)"; empty when unknown.
    std::string sqlType;
    bool nullable = true;
};

struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
};

// One statement's outcome, in the order the batch ran them (procedure bodies included).
struct StatementResult {
    enum class Kind { Statement, ProcedureEnd };
    Kind kind = Kind::Statement;
    int resultSet = -1;          // index into BatchResult::resultSets, -1 when it returned none
    std::int64_t rowCount = -1;  // rows affected (INSERT/UPDATE/DELETE) or returned (SELECT);
                                 // -1 when the statement counts nothing (SET, DECLARE, IF, ...)
    bool counted = true;         // false while SET NOCOUNT ON was in force for it
    int depth = 0;               // 0: the batch's own statement; 1+: inside a procedure
    std::optional<std::int64_t> returnStatus;  // ProcedureEnd: the procedure's RETURN value
};

// A message beside the results: PRINT, RAISERROR of severity 10 or less, warnings.
struct ServerMessage {
    int number = 0;
    int state = 1;
    int severity = 0;
    std::string text;
    std::string procedure;  // empty outside a procedure
    int line = 1;
    std::size_t afterStatement = 0;  // how many StatementResults preceded it
};

struct BatchResult {
    std::vector<ResultSet> resultSets;        // in the order the batch produced them
    std::int64_t rowsAffected = -1;           // of the last INSERT/UPDATE/DELETE, -1 when none ran
    std::optional<std::int64_t> returnValue;  // a procedure's RETURN value
    std::vector<StatementResult> statements;  // each statement's outcome, in order
    std::vector<ServerMessage> messages;      // PRINT and informational messages, in order
};

// A stored-procedure argument. Output arguments get their new value written back.
struct Argument {
    std::string name;  // "@name", or empty for a positional argument
    Value value;
    Type type = Type::Null;
    bool isOutput = false;
};

}  // namespace values
