// Running one statement on SQLite: its errors in SQL Server's words, prepared statements
// and their bindings, table functions made temp tables, queries, changes and write transactions.

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Parser.h"
#include "SqliteEngine.h"
#include "SqliteEngineInternal.h"
#include "values/DateTimeText.h"
#include "values/TextFold.h"

namespace server {

namespace {

// SQLite's message turned into SQL Server's words and number. A message of our own SQL
// functions is already SQL Server's; its number is looked up by its words.
Error mapMessage(const std::string& msg) {
    // The checks run in order and the first match wins. after matches a prefix at the start of
    // SQLite's message and returns the rest, and lastPart drops qualifiers, so "no such table:
    // main.t" gives "Invalid object name 't'.".
    auto after = [&](std::string_view prefix) -> std::optional<std::string> {
        if (msg.rfind(prefix, 0) == 0) return msg.substr(prefix.size());
        return std::nullopt;
    };
    auto lastPart = [](std::string name) {
        auto dot = name.rfind('.');
        if (dot != std::string::npos) name = name.substr(dot + 1);
        return name;
    };
    if (auto n = after("no such table: "))
        return Error("Invalid object name '" + lastPart(*n) + "'.", 208, 16);
    if (auto n = after("no such view: "))
        return Error("Invalid object name '" + lastPart(*n) + "'.", 208, 16);
    if (auto n = after("no such column: "))
        return Error("Invalid column name '" + lastPart(*n) + "'.", 207, 16);
    if (auto n = after("ambiguous column name: "))
        return Error("Ambiguous column name '" + lastPart(*n) + "'.", 209, 16);
    // The column is what follows the 21 characters of " has no column named ": "table t has no
    // column named x" gives 'x'.
    if (msg.find(" has no column named ") != std::string::npos)
        return Error(
            "Invalid column name '" + msg.substr(msg.find(" has no column named ") + 21) + "'.",
            207, 16);
    // Both SQLite wordings of a mismatch between columns and values map to 213.
    if (msg.find("values were supplied") != std::string::npos ||
        msg.find("values for ") != std::string::npos)
        return Error("Column name or number of supplied values does not match table definition.",
                     213, 16);
    // SQLite names the failing key as table.column. Only the table part goes into the 2627
    // message, with severity 14.
    if (auto n = after("UNIQUE constraint failed: ")) {
        std::string table = n->substr(0, n->find('.'));
        return Error(
            "Violation of PRIMARY KEY or UNIQUE KEY constraint. Cannot insert duplicate key in "
            "object 'dbo." +
                table + "'.",
            2627, 14);
    }
    // From "t.c" the table is t and the column c.
    if (auto n = after("NOT NULL constraint failed: ")) {
        std::string table = n->substr(0, n->find('.'));
        std::string column = lastPart(*n);
        return Error("Cannot insert the value NULL into column '" + column + "', table 'QOR.dbo." +
                         table + "'; column does not allow nulls.",
                     515, 16);
    }
    if (msg.rfind("FOREIGN KEY constraint failed", 0) == 0)
        return Error("The statement conflicted with a FOREIGN KEY constraint in database \"QOR\".",
                     547, 16);
    if (msg.rfind("CHECK constraint failed", 0) == 0)
        return Error("The statement conflicted with a CHECK constraint in database \"QOR\".", 547,
                     16);
    // Creating an existing name gives "table t already exists" or "view t already exists"; both
    // map to 2714 with any qualifier dropped.
    for (const char* kind : {"table ", "view "}) {
        if (auto n = after(kind)) {
            auto pos = n->find(" already exists");
            if (pos != std::string::npos)
                return Error("There is already an object named '" + lastPart(n->substr(0, pos)) +
                                 "' in the database.",
                             2714, 16);
        }
    }
    if (auto n = after("no such function: "))
        return Error("'" + *n + "' is not a recognized built-in function name.", 195, 15);
    // Either locked message maps to the lock time-out error 1222.
    if (msg.rfind("database is locked", 0) == 0 || msg.rfind("database table is locked", 0) == 0)
        return Error("Lock request time out period exceeded.", 1222, 16);
    // raise and exec check the cancel and timeout flags before calling here, so this only meets an
    // interrupt neither flag explains.
    if (msg == "interrupted") return Error("Query timeout expired", 0, 16);
    if (msg.find("does not match any column in the result set") != std::string::npos)
        return Error(
            "ORDER BY items must appear in the select list if the statement contains a UNION, "
            "INTERSECT or EXCEPT operator.",
            104, 16);
    if (msg.find("SELECTs to the left and right of") != std::string::npos)
        return Error(
            "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an "
            "equal "
            "number of expressions in their target lists.",
            205, 16);
    if (msg.find("misuse of aggregate") != std::string::npos)
        return Error(
            "An aggregate may not appear in the WHERE clause unless it is in a subquery "
            "contained "
            "in a HAVING clause or a select list, and the column being aggregated is an outer "
            "reference.",
            147, 15);
    if (msg.find("sub-select returns") != std::string::npos)
        return Error(
            "Only one expression can be specified in the select list when the subquery is not "
            "introduced with EXISTS.",
            116, 16);
    // the messages of the server's own SQL functions
    struct Known {
        const char* prefix;
        int number;
    };
    static constexpr Known known[] = {
        {"Divide by zero error encountered.", 8134},
        {"Conversion failed when converting date and/or time", 241},
        {"Conversion failed when converting the ", 245},
        {"Error converting data type ", 8114},
        {"Arithmetic overflow error", 8115},
        {"String or binary data would be truncated.", 8152},
        {"The conversion of a varchar data type to a datetime data type", 242},
        {"Adding a value to a 'datetime' column caused an overflow.", 517},
        {"Invalid length parameter passed to the ", 537},
        {"An invalid floating point operation occurred.", 3623},
        {"Invalid parameter 1 specified for ", 9810},
        {"Type ", 243},
    };
    // A message starting with one of these prefixes keeps its own words and gets the listed number
    // with severity 16. Any other message keeps its words as error 50000.
    for (const Known& k : known)
        if (msg.rfind(k.prefix, 0) == 0) return Error(msg, k.number, 16);
    return Error(msg, 50000, 16);
}

// Text is bound with SQLITE_TRANSIENT so SQLite takes its own copy. This matters for the DateTime
// case, whose ISO text lives only until this function returns.
void bindValue(sqlite3_stmt* stmt, int index, const Value& v) {
    if (std::holds_alternative<std::monostate>(v))
        sqlite3_bind_null(stmt, index);
    else if (auto* i = std::get_if<std::int64_t>(&v))
        sqlite3_bind_int64(stmt, index, *i);
    else if (auto* d = std::get_if<double>(&v))
        sqlite3_bind_double(stmt, index, *d);
    else if (auto* s = std::get_if<std::string>(&v))
        sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else {
        // Every other alternative is taken as a DateTime and bound as its ISO text.
        std::string iso = formatIso(std::get<DateTime>(v));
        sqlite3_bind_text(stmt, index, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
    }
}

// Values of one result column brought to the column's type.
void normalizeColumn(Column& col, std::vector<std::vector<Value>>& rows, std::size_t c) {
    // A column with no type takes one from its values. Any text makes it Text, else any float
    // makes it Float, else Integer, also when every value is NULL.
    if (col.type == Type::Null) {
        bool text = false, real = false, integer = false;
        for (const auto& row : rows) {
            const Value& v = row[c];
            if (std::holds_alternative<std::string>(v))
                text = true;
            else if (std::holds_alternative<double>(v))
                real = true;
            else if (std::holds_alternative<std::int64_t>(v))
                integer = true;
        }
        col.type = text ? Type::Text : real ? Type::Float : integer ? Type::Integer : Type::Integer;
    }
    // Each value is then brought to the column's type; a value that cannot be brought stays as it
    // is.
    for (auto& row : rows) {
        Value& v = row[c];
        switch (col.type) {
            // Text is parsed as ISO and stays text when that fails; a number is read as a count of
            // days through fromDays.
            case Type::DateTime:
                if (auto* s = std::get_if<std::string>(&v)) {
                    if (auto t = parseIso(*s)) v = *t;
                } else if (auto* d = std::get_if<double>(&v)) {
                    v = fromDays(*d);
                } else if (auto* i = std::get_if<std::int64_t>(&v)) {
                    v = fromDays(static_cast<double>(*i));
                }
                break;
            case Type::Float:
                if (auto* i = std::get_if<std::int64_t>(&v)) v = static_cast<double>(*i);
                break;
            case Type::Integer:
                // A whole-valued double such as 3.0 becomes the integer 3, while 2.5 stays a
                // double.
                if (auto* d = std::get_if<double>(&v)) {
                    if (*d == static_cast<double>(static_cast<std::int64_t>(*d)))
                        v = static_cast<std::int64_t>(*d);
                }
                break;
            case Type::Text:
                // Numbers become text, doubles through numberText.
                if (auto* i = std::get_if<std::int64_t>(&v))
                    v = std::to_string(*i);
                else if (auto* d = std::get_if<double>(&v))
                    v = numberText(*d);
                break;
            case Type::Null:
                break;
        }
    }
}

// The type a SQL Server client sees for a declared column type ("VARCHAR(50)",
// "decimal(5,2)", "INTEGER"); empty when the declaration names none we know.
std::string sqlTypeOfDeclared(const char* decl) {
    // A null declaration, as an expression column has, maps to no type.
    if (!decl) return {};
    std::string d = upperCase(decl);
    // The base name ends at the first space or '(', and args is the text between '(' and the next
    // ')'.
    std::string base = d.substr(0, d.find_first_of(" ("));
    std::string args;
    if (auto open = d.find('('); open != std::string::npos)
        args = d.substr(open + 1, d.find(')', open) - open - 1);
    const bool max = args == "MAX";
    if (base == "INT" || base == "INTEGER") return "int";
    if (base == "BIGINT" || base == "SMALLINT" || base == "TINYINT" || base == "BIT" ||
        base == "REAL" || base == "DATE")
        return foldCase(base);
    if (base == "FLOAT" || base == "DOUBLE") return "float";
    if (base == "DECIMAL" || base == "NUMERIC" || base == "DEC") {
        std::string a;
        for (char c : args)
            if (c != ' ') a += c;
        // Spaces in the arguments are dropped and a missing precision is 18,0: "decimal(5, 2)"
        // gives "decimal(5,2)", "NUMERIC" gives "decimal(18,0)".
        return "decimal(" + (a.empty() ? std::string("18,0") : a) + ")";
    }
    if (base == "MONEY") return "decimal(19,4)";
    if (base == "SMALLMONEY") return "decimal(10,4)";
    // All three date-time names are shown as datetime.
    if (base == "DATETIME" || base == "SMALLDATETIME" || base == "DATETIME2") return "datetime";
    // the printer declares (max) as the bare name: a length is always written otherwise
    const bool bare = d.find('(') == std::string::npos;
    // VARCHAR or NVARCHAR with (max), or with no parentheses, is nvarchar(max). With a length,
    // VARCHAR(50) gives varchar and NVARCHAR(50) nvarchar.
    if (base == "TEXT" || base == "NTEXT" ||
        ((base == "VARCHAR" || base == "NVARCHAR") && (max || bare)))
        return "nvarchar(max)";
    if (base == "NVARCHAR" || base == "NCHAR" || base == "SYSNAME") return "nvarchar";
    if (base == "VARCHAR" || base == "CHAR") return "varchar";
    // An empty result makes query derive the type from the values with sqlTypeOfValues.
    return {};
}

// The type a client sees for a column known only by its values.
std::string sqlTypeOfValues(Type t, int size, const std::vector<std::vector<Value>>& rows,
                            std::size_t c) {
    switch (t) {
        // int unless some value lies outside the 32-bit range, as 3000000000 does, which makes the
        // column bigint.
        case Type::Integer: {
            for (const auto& row : rows)
                if (auto* i = std::get_if<std::int64_t>(&row[c]);
                    i && (*i > 2147483647LL || *i < -2147483648LL))
                    return "bigint";
            return "int";
        }
        case Type::Float:
            return "float";
        case Type::DateTime:
            return "datetime";
        case Type::Text: {
            // Starts from the column's declared size and counts each text in UTF-8 characters by
            // skipping continuation bytes: "é" is two bytes but one character. A longest text over
            // 4000 makes it nvarchar(max).
            std::size_t longest = static_cast<std::size_t>(std::max(size, 0));
            for (const auto& row : rows)
                if (auto* text = std::get_if<std::string>(&row[c]))
                    longest = std::max(longest, static_cast<std::size_t>(std::count_if(
                                                    text->begin(), text->end(),
                                                    [](char ch) { return (ch & 0xC0) != 0x80; })));
            return longest > 4000 ? "nvarchar(max)" : "nvarchar";
        }
        case Type::Null:
            break;
    }
    // A Null type and any type not handled above show as int.
    return "int";
}

// Declares one column of the temp table holding a table function's rows. Text gets the tsql_ci
// collation, with its length when it has one; a Null type gets no declared type.
std::string declFor(Type t, int size) {
    switch (t) {
        case Type::Integer:
            return "INTEGER";
        case Type::Float:
            return "FLOAT";
        case Type::Text:
            return size > 0 ? "VARCHAR(" + std::to_string(size) + ") COLLATE tsql_ci"
                            : "VARCHAR COLLATE tsql_ci";
        case Type::DateTime:
            return "DATETIME";
        case Type::Null:
            break;
    }
    return "";
}

}  // namespace

// Reads a declared column type into a Type and, for text, a length. The base name goes through
// Parser::typeCategory. A name it does not know falls back to SQLite's affinity rules by
// substring, INT first, so "MEDIUMINT" becomes Integer. A null declaration gives Null and size 0.
void declaredType(const char* decl, Type& type, int& size) {
    type = Type::Null;
    size = 0;
    if (!decl) return;
    std::string d = upperCase(decl);
    std::string base = d.substr(0, d.find_first_of(" ("));
    type = static_cast<Type>(Parser::typeCategory(base));
    if (type == Type::Null) {
        // SQLite's own affinity names
        if (d.find("INT") != std::string::npos)
            type = Type::Integer;
        else if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
                 d.find("CLOB") != std::string::npos)
            type = Type::Text;
        else if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos ||
                 d.find("DOUB") != std::string::npos)
            type = Type::Float;
    }
    if (type == Type::Text) {
        auto open = d.find('(');
        // The size is the number after '(': "VARCHAR(50)" gives 50, and "VARCHAR(MAX)" gives 0
        // since atoi reads no digits.
        if (open != std::string::npos) size = std::atoi(d.c_str() + open + 1);
    }
}

// ---- execution ------------------------------------------------------------------

void SqliteEngine::checkDeadline() {
    // A cancel takes precedence over the deadline. timedOut_ makes later raise and exec calls
    // report a timeout instead of SQLite's own message.
    if (interrupted_) throw Cancelled();
    if (hasDeadline_ && std::chrono::steady_clock::now() > deadline_) {
        timedOut_ = true;
        throw Error("Query timeout expired", 0, 16);
    }
}

// The return code is unused; the words come from sqlite3_errmsg, so this must run before anything
// else on the connection replaces its error.
void SqliteEngine::raise(int) {
    if (interrupted_) throw Cancelled();
    if (timedOut_) throw Error("Query timeout expired", 0, 16);
    throw mapMessage(sqlite3_errmsg(db_));
}

void SqliteEngine::exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message sqlite3_exec returned is preferred, and it is freed before any exception
        // leaves.
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        if (interrupted_) throw Cancelled();
        if (timedOut_) throw Error("Query timeout expired", 0, 16);
        throw mapMessage(msg);
    }
}

sqlite3_stmt* SqliteEngine::prepare(const std::string& sql, bool& cached) {
    // Statements are cached by SQL text and lent out one at a time. A statement still stepping is
    // busy, so a second use of the same text, such as a scalar inside an Assign loop, prepares a
    // fresh uncached statement.
    auto it = statements_.find(sql);
    if (it != statements_.end() && !statementBusy_[sql]) {
        cached = true;
        statementBusy_[sql] = true;
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        // A failed prepare is finalized before raise reads the connection's message.
        sqlite3_finalize(stmt);
        raise(0);
    }
    // A new text is cached while the cache holds fewer than 512 statements. Beyond that, and for a
    // duplicate of a busy one, the statement is returned uncached and release finalizes it.
    if (it == statements_.end() && statements_.size() < 512) {
        statements_.emplace(sql, stmt);
        statementBusy_[sql] = true;
        cached = true;
    } else {
        cached = false;
    }
    return stmt;
}

void SqliteEngine::release(sqlite3_stmt* stmt, bool cached) {
    if (!cached) {
        sqlite3_finalize(stmt);
        return;
    }
    // A cached statement is reset and unbound for its next use. It is marked idle under
    // sqlite3_sql, the text it was prepared from, which is also its key.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    statementBusy_[sqlite3_sql(stmt)] = false;
}

void SqliteEngine::bindAll(sqlite3_stmt* stmt, const Sql& sql, Frame& frame,
                           const std::vector<Value>* row) {
    // Binding i goes to SQLite parameter i + 1, so the printed SQL's placeholders follow the order
    // of sql.bindings.
    for (std::size_t i = 0; i < sql.bindings.size(); ++i) {
        const Binding& b = sql.bindings[i];
        int index = static_cast<int>(i + 1);
        switch (b.kind) {
            case Binding::Kind::Param:
                // A client parameter beyond those sent fails with 8178, as runProgram does for too
                // few values.
                if (b.index >= static_cast<int>(frame.params.size()))
                    throw Error("No value given for one or more required parameters.", 8178, 16);
                bindValue(stmt, index, frame.params[static_cast<std::size_t>(b.index)]);
                break;
            case Binding::Kind::Variable: {
                // @@rowcount and @@trancount are not in the frame; they bind the last statement's
                // row count and the explicit transaction depth.
                if (b.variable == "@@rowcount") {
                    sqlite3_bind_int64(stmt, index, lastRowCount_);
                    break;
                }
                if (b.variable == "@@trancount") {
                    sqlite3_bind_int(stmt, index, explicitTransactions_);
                    break;
                }
                auto it = frame.env.find(b.variable);
                if (it == frame.env.end())
                    throw Error("Must declare the scalar variable \"" + b.variable + "\".", 137,
                                15);
                const Variable& var = it->second;
                if (var.type.name == "DATETIME2" && settings_.compatibilityLevel < 130) {
                    // below level 130 a DATETIME2 meets a DATETIME as a DATETIME: rounded
                    // to 1/300 s first
                    if (auto* s = std::get_if<std::string>(&var.value)) {
                        // Only text that parses as ISO is rounded; anything else is bound
                        // unchanged below.
                        if (auto t = parseIso(*s)) {
                            std::string rounded = exactDatetimeText(*t, subMillisecondOf(*s));
                            bindValue(stmt, index, Value{rounded});
                            break;
                        }
                    }
                }
                bindValue(stmt, index, var.value);
                break;
            }
            case Binding::Kind::RowValue:
                // Without a current row a row value binds NULL.
                bindValue(stmt, index, row ? (*row)[static_cast<std::size_t>(b.index)] : Value{});
                break;
        }
    }
}

// Returns the first column of the first row. With no row the result is NULL, and further rows are
// never stepped.
Value SqliteEngine::scalar(const Sql& sql, Frame& frame, const std::vector<Value>* row) {
    bool cached = false;
    sqlite3_stmt* stmt = prepare(sql.text, cached);
    Value v;
    try {
        bindAll(stmt, sql, frame, row);
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            v = columnValue(stmt, 0);
        else if (rc != SQLITE_DONE)
            raise(rc);
    } catch (...) {
        release(stmt, cached);
        throw;
    }
    release(stmt, cached);
    return v;
}

void SqliteEngine::materialize(const Op& op, Frame& frame, std::vector<std::string>& created) {
    // For each table function the op reads, evaluates its arguments, runs its C++ body and loads
    // the rows into a new temp table. More arguments than parameters fail with 8144; a missing one
    // takes its default or fails with 313.
    for (const auto& m : op.materialize) {
        const TableFunctionDef* def = findTable(m.object, m.isFunction);
        if (!def) throw Error("Invalid object name '" + m.object + "'.", 208, 16);
        std::vector<Value> values;
        for (const auto& a : m.args) values.push_back(scalar(a, frame));
        if (values.size() > def->parameters.size())
            throw Error("Procedure or function " + def->name + " has too many arguments specified.",
                        8144, 16);
        std::vector<Value> converted;
        for (std::size_t i = 0; i < def->parameters.size(); ++i) {
            const ParameterDef& p = def->parameters[i];
            if (i < values.size()) {
                converted.push_back(convertTo(values[i], typeNameFor(p.type, p.size)));
            } else if (p.defaultValue) {
                converted.push_back(*p.defaultValue);
            } else {
                throw Error(
                    "An insufficient number of arguments were supplied for the procedure "
                    "or function " +
                        def->name + ".",
                    313, 16);
            }
        }
        // a table function's own statements are not the batch's
        BatchResult unused;
        // The body writes to a throw-away batch, and quiet_ is raised while it runs so record
        // keeps none of its statements. quiet_ is lowered again on both paths.
        ProcedureContextImpl ctx(*this, def->name, def->parameters, std::move(converted), unused);
        ++quiet_;
        ResultSet rows;
        try {
            rows = def->body(ctx);
        } catch (...) {
            --quiet_;
            throw;
        }
        --quiet_;
        // tempCounter_ keeps names unique on the connection: the third table made is qor_tf_3.
        std::string name = "qor_tf_" + std::to_string(++tempCounter_);
        std::string ddl = "CREATE TEMP TABLE " + Translator::quoteName(name) + " (";
        std::string insert = "INSERT INTO temp." + Translator::quoteName(name) + " VALUES (";
        for (std::size_t c = 0; c < rows.columns.size(); ++c) {
            ddl += (c ? ", " : "") + Translator::quoteName(rows.columns[c].name) + " " +
                   declFor(rows.columns[c].type, rows.columns[c].size);
            // Placeholders are numbered ?1, ?2 and so on to match the columns.
            insert += (c ? ", ?" : "?") + std::to_string(c + 1);
        }
        // With no columns the table gets a single column named _ and no rows are inserted.
        if (rows.columns.empty()) ddl += "\"_\"";
        exec(ddl + ")");
        // The name is recorded as soon as the table exists, so a later failure lets the caller's
        // dropTemps remove it.
        created.push_back(name);
        if (!rows.columns.empty()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &stmt, nullptr) != SQLITE_OK)
                raise(0);
            // Each row is bound, stepped once and reset for the next; values beyond the column
            // count are ignored.
            for (const auto& row : rows.rows) {
                for (std::size_t c = 0; c < rows.columns.size() && c < row.size(); ++c)
                    bindValue(stmt, static_cast<int>(c + 1), row[c]);
                if (sqlite3_step(stmt) != SQLITE_DONE) {
                    sqlite3_finalize(stmt);
                    raise(0);
                }
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
        }
    }
    // the printed SQL names temp tables by the translation's own numbers: alias them
    for (std::size_t i = 0; i < op.materialize.size(); ++i) {
        const std::string& printed = op.materialize[i].tempName;
        // This call's tables are the last op.materialize.size() entries of created, in the order
        // of op.materialize.
        const std::string& actual = created[created.size() - op.materialize.size() + i];
        // Any table already under the printed name is dropped before the rename. created is
        // updated so the table is later dropped by its new name.
        if (printed != actual) {
            exec("DROP TABLE IF EXISTS temp." + Translator::quoteName(printed));
            exec("ALTER TABLE temp." + Translator::quoteName(actual) + " RENAME TO " +
                 Translator::quoteName(printed));
            created[created.size() - op.materialize.size() + i] = printed;
        }
    }
}

void SqliteEngine::dropTemps(const std::vector<std::string>& created) {
    // Errors are ignored and IF EXISTS makes a second drop harmless, so this can run on every
    // path.
    for (const auto& name : created)
        sqlite3_exec(db_, ("DROP TABLE IF EXISTS temp." + Translator::quoteName(name)).c_str(),
                     nullptr, nullptr, nullptr);
}

ResultSet SqliteEngine::query(const Op& op, Frame& frame) {
    std::vector<std::string> temps;
    ResultSet rs;
    try {
        // The statement runs between materialize and dropTemps, and temp tables are dropped after
        // the statement is released whether it succeeded or not.
        materialize(op, frame, temps);
        bool cached = false;
        sqlite3_stmt* stmt = prepare(op.sql.text, cached);
        try {
            bindAll(stmt, op.sql, frame);
            const int n = sqlite3_column_count(stmt);
            rs.columns.resize(static_cast<std::size_t>(n));
            // which hint belongs to which column: exact without *, from both ends with one *
            std::vector<const ColumnHint*> hintOf(static_cast<std::size_t>(n), nullptr);
            // With no '*', hints apply only when there is one per column. With one '*', hints
            // before it match the first columns and those after it the last: [a, *, b] on five
            // columns gives column 0 hint a, column 4 hint b and columns 1 to 3 none. More stars,
            // or a count mismatch, leave every column unhinted.
            int stars = static_cast<int>(std::count_if(op.hints.begin(), op.hints.end(),
                                                       [](const ColumnHint& h) { return h.star; }));
            if (stars == 0 && static_cast<int>(op.hints.size()) == n) {
                for (int i = 0; i < n; ++i)
                    hintOf[static_cast<std::size_t>(i)] = &op.hints[static_cast<std::size_t>(i)];
            } else if (stars == 1) {
                std::size_t star = 0;
                while (!op.hints[star].star) ++star;
                for (std::size_t i = 0; i < star && i < static_cast<std::size_t>(n); ++i)
                    hintOf[i] = &op.hints[i];
                std::size_t after = op.hints.size() - star - 1;
                for (std::size_t k = 0; k < after && k < static_cast<std::size_t>(n); ++k)
                    hintOf[static_cast<std::size_t>(n) - 1 - k] =
                        &op.hints[op.hints.size() - 1 - k];
            }
            for (int i = 0; i < n; ++i) {
                Column& col = rs.columns[static_cast<std::size_t>(i)];
                const ColumnHint* hint = hintOf[static_cast<std::size_t>(i)];
                col.name = sqlite3_column_name(stmt, i);
                // The hint's name replaces SQLite's column name.
                if (hint && hint->hasName) col.name = hint->name;
                const char* decl = sqlite3_column_decltype(stmt, i);
                declaredType(decl, col.type, col.size);
                // A hint whose type differs from the declared one wins, and sqlType stays empty to
                // be derived from the values later. Otherwise the declaration gives sqlType, and
                // the hint only fills in a missing text length.
                if (hint && hint->type != Type::Null && hint->type != col.type) {
                    col.type = hint->type;
                    if (hint->size > 0) col.size = hint->size;
                } else {
                    col.sqlType = sqlTypeOfDeclared(decl);
                    if (hint && hint->size > 0 && col.size == 0) col.size = hint->size;
                }
                // Only text columns keep a size.
                if (col.type != Type::Text) col.size = 0;
                // a plain table column: NOT NULL as its table declares it
                const char* table = sqlite3_column_table_name(stmt, i);
                const char* origin = sqlite3_column_origin_name(stmt, i);
                const char* schema = sqlite3_column_database_name(stmt, i);
                int notNull = 0;
                // Only a column read straight from a table has an origin; its NOT NULL comes from
                // the table's metadata. Any other column keeps Column's default nullability.
                if (table && origin &&
                    sqlite3_table_column_metadata(db_, schema, table, origin, nullptr, nullptr,
                                                  &notNull, nullptr, nullptr) == SQLITE_OK)
                    col.nullable = notNull == 0;
            }
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                std::vector<Value> row;
                row.reserve(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) row.push_back(columnValue(stmt, i));
                rs.rows.push_back(std::move(row));
            }
            if (rc != SQLITE_DONE) raise(rc);
        } catch (...) {
            release(stmt, cached);
            throw;
        }
        release(stmt, cached);
    } catch (...) {
        dropTemps(temps);
        throw;
    }
    dropTemps(temps);
    // After all rows are read each column is normalized, and one still without a client type gets
    // it from its values.
    for (std::size_t c = 0; c < rs.columns.size(); ++c) {
        Column& col = rs.columns[c];
        normalizeColumn(col, rs.rows, c);
        if (col.sqlType.empty()) col.sqlType = sqlTypeOfValues(col.type, col.size, rs.rows, c);
    }
    return rs;
}

// The outermost write with no explicit transaction opens BEGIN IMMEDIATE, taking the write lock at
// once. Inside a transaction or another write, each level gets its own savepoint qor_N from
// savepointCounter_.
void SqliteEngine::beginWrite() {
    if (explicitTransactions_ > 0 || writeDepth_ > 0) {
        exec("SAVEPOINT qor_" + std::to_string(++savepointCounter_));
    } else {
        exec("BEGIN IMMEDIATE");
    }
    ++writeDepth_;
}

// Must pair with the latest beginWrite: the savepoint name is rebuilt from savepointCounter_
// before counting it down, so writes end in reverse order. A failed level rolls back to its
// savepoint and then releases it, as ROLLBACK TO alone keeps it open; errors from either are
// ignored.
void SqliteEngine::endWrite(bool ok) {
    --writeDepth_;
    if (explicitTransactions_ > 0 || writeDepth_ > 0) {
        std::string sp = "qor_" + std::to_string(savepointCounter_--);
        if (!ok) sqlite3_exec(db_, ("ROLLBACK TO " + sp).c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db_, ("RELEASE " + sp).c_str(), nullptr, nullptr, nullptr);
        return;
    }
    // At the outermost level, a COMMIT that fails is rolled back and its mapped error thrown, and
    // a failed write rolls back the whole transaction.
    if (ok) {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Error error = mapMessage(sqlite3_errmsg(db_));
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw error;
        }
    } else {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

std::int64_t SqliteEngine::change(const Op& op, Frame& frame) {
    // The write begins before the table functions are materialized, so their bodies run inside it,
    // and a failure anywhere rolls the write back.
    beginWrite();
    std::vector<std::string> temps;
    std::int64_t rows = 0;
    try {
        materialize(op, frame, temps);
        bool cached = false;
        sqlite3_stmt* stmt = prepare(op.sql.text, cached);
        try {
            bindAll(stmt, op.sql, frame);
            int rc;
            // Rows the statement returns are stepped past and not kept.
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE) raise(rc);
            // sqlite3_changes64 gives the rows changed by this last completed statement.
            rows = sqlite3_changes64(db_);
        } catch (...) {
            release(stmt, cached);
            throw;
        }
        release(stmt, cached);
        // On success the temp tables are dropped before the write is committed.
        dropTemps(temps);
    } catch (...) {
        dropTemps(temps);
        endWrite(false);
        throw;
    }
    endWrite(true);
    return rows;
}

}  // namespace server
