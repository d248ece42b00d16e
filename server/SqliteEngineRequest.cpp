// One request of a client from start to end: its time-out and cancel, the per-statement
// outcomes and messages it collects, named parameters, RAISERROR and THROW, and what an
// error does to an open transaction.

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

#include "Parser.h"
#include "SqliteEngine.h"
#include "SqliteEngineInternal.h"
#include "ValueText.h"
#include "values/DateTimeText.h"

namespace server {

namespace {

// "nvarchar(12)", "decimal(10,2)", "datetime2(7)", "nvarchar(max)" as a declared type.
ast::TypeName parameterType(const std::string& sqlType) {
    // Upper-cases the client's type text and splits it at the first '('. For example,
    // "decimal(10,2)" gives name DECIMAL, length 10 (atoi stops at the comma) and scale 2 (read
    // after the comma). "nvarchar(max)" gives length -1, and "int" leaves length and scale
    // untouched.
    ast::TypeName t;
    std::string text = upperCase(sqlType);
    auto open = text.find('(');
    t.name = text.substr(0, open);
    while (!t.name.empty() && t.name.back() == ' ') t.name.pop_back();
    if (open != std::string::npos) {
        // With no ')' the length passed to substr runs past the end, and substr then keeps the
        // rest of the text.
        std::string inside = text.substr(open + 1, text.find(')', open) - open - 1);
        if (inside == "MAX") {
            t.length = -1;
        } else {
            t.length = std::atoi(inside.c_str());
            auto comma = inside.find(',');
            if (comma != std::string::npos) t.scale = std::atoi(inside.c_str() + comma + 1);
        }
    }
    // A type text that is empty or starts with '(' leaves no name, and the parameter is then typed
    // SQL_VARIANT.
    if (t.name.empty()) t.name = "SQL_VARIANT";
    if ((t.name == "NTEXT" || t.name == "TEXT") && t.length == 0) t.length = -1;
    // Any text type without a length gets -1, not only TEXT and NTEXT. This keeps convertTo from
    // applying its one-character default to a zero length.
    if (static_cast<Type>(Parser::typeCategory(t.name)) == Type::Text && t.length == 0)
        t.length = -1;  // a client's parameter without a length keeps its whole text
    return t;
}

// RAISERROR's message with its %s / %d arguments put in.
std::string formatMessage(const std::string& format, const std::vector<Value>& args) {
    // Walks the format once and feeds each conversion the next argument in order. Flags, width,
    // precision and size letters after '%' are skipped, and any of s d i u x X o is replaced by
    // valueText of the argument, unformatted. So "%5d rows in %s" with the one argument 3 gives "3
    // rows in (null)". "%%" gives one '%', and a '%' with no known conversion after it, or at the
    // end, stays as written.
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() &&
               std::string_view("-+ #0123456789.lhI").find(format[j]) != std::string_view::npos)
            ++j;
        if (j < format.size() && std::string_view("sdiuxXo").find(format[j]) != std::string::npos) {
            out += next < args.size() ? valueText(args[next]) : "(null)";
            ++next;
            i = j;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void SqliteEngine::record(StatementResult::Kind kind, const BatchResult* owner, int resultSet,
                          std::int64_t rows, std::optional<std::int64_t> status) {
    // Nothing is kept without a request's batch to write to, or while quiet_ is raised, as
    // materialize does around a table function's body.
    if (!top_ || quiet_ > 0) return;
    StatementResult s;
    s.kind = kind;
    // A result-set index only means something in the batch that owns it, so statements of another
    // BatchResult, such as one from runNested, are stored with -1.
    s.resultSet = owner == top_ ? resultSet : -1;
    s.rowCount = rows;
    // NOCOUNT is read as each statement is recorded, so a SET NOCOUNT in mid-batch only changes
    // the statements after it.
    s.counted = !settings_.noCount;
    s.depth = procedureDepth_;
    s.returnStatus = status;
    top_->statements.push_back(s);
}

void SqliteEngine::addMessage(int number, int severity, int state, std::string text, int line) {
    if (!top_) return;
    ServerMessage m;
    m.number = number;
    m.severity = severity;
    m.state = state;
    m.text = std::move(text);
    m.procedure = procedure_;
    m.line = line;
    // The count of statements recorded so far places the message between them: a PRINT between two
    // SELECTs follows the first.
    m.afterStatement = top_->statements.size();
    top_->messages.push_back(std::move(m));
}

void SqliteEngine::addProcedureResult(BatchResult& sink, ResultSet rows) {
    auto count = static_cast<std::int64_t>(rows.rows.size());
    sink.resultSets.push_back(std::move(rows));
    record(StatementResult::Kind::Statement, &sink, static_cast<int>(sink.resultSets.size()) - 1,
           count);
}

void SqliteEngine::recordProcedureCount(std::int64_t rows) {
    record(StatementResult::Kind::Statement, nullptr, -1, rows);
}

void SqliteEngine::runRaise(const Op& op, Frame& frame) {
    // A THROW with no arguments always fails here with error 10704.
    if (op.isThrow && op.values.empty())
        throw Error(
            "To rethrow an error, a THROW statement must be used inside a CATCH block. Insert "
            "the THROW statement inside a CATCH block, or add error parameters to the THROW "
            "statement.",
            10704, 15);
    std::vector<Value> values;
    for (const auto& v : op.values) values.push_back(scalar(v, frame));
    // Converts one argument to the given integer type. A result that is not an integer, such as
    // NULL, becomes -1 so the checks below can replace it.
    auto number = [&](const Value& v, const char* type) {
        Value i = convertValue(v, type, 0, -1, false, false, session_);
        auto* n = std::get_if<std::int64_t>(&i);
        return n ? static_cast<int>(*n) : -1;
    };
    // THROW takes number, message and state in that order and always raises severity 16. A state
    // of -1 from a NULL or unconvertible value becomes 1.
    if (op.isThrow) {
        int code = number(values[0], "INT");
        int state = number(values[2], "TINYINT");
        if (code < 50000)
            throw Error("Error number " + std::to_string(code) +
                            " in the THROW statement is outside the valid range. Specify an "
                            "error number in the valid range of 50000 to 2147483647.",
                        35100, 16);
        throw Error(valueText(values[1]), code, 16, state < 0 ? 1 : state);
    }
    // RAISERROR takes message, severity, state and then the arguments of its format. Severity is
    // clamped to 0..25 and a state outside 0..255 becomes 1: severity 30 gives 25, state 300 gives
    // 1.
    int severity = number(values[1], "INT");
    int state = number(values[2], "INT");
    if (severity < 0) severity = 0;
    if (severity > 25) severity = 25;
    if (state < 0 || state > 255) state = 1;
    std::string text =
        formatMessage(valueText(values[0]), std::vector<Value>(values.begin() + 3, values.end()));
    // Severity 10 or less is only added as message 50000, and the batch goes on.
    if (severity <= 10) {
        addMessage(50000, severity, state, std::move(text), op.line);
        return;
    }
    throw Error(text, 50000, severity, state);
}

// Only sets a flag outside a running request; checkDeadline, raise and exec turn the flag into
// Cancelled.
void SqliteEngine::interrupt() {
    interrupted_ = true;
    if (running_) sqlite3_interrupt(db_);
}

BatchResult SqliteEngine::request(int timeoutSeconds,
                                  const std::function<void(BatchResult&)>& run) {
    timedOut_ = false;
    interrupted_ = false;
    running_ = true;
    // A timeout of zero or less sets no deadline.
    hasDeadline_ = timeoutSeconds > 0;
    if (hasDeadline_)
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    BatchResult result;
    // The caller's batch is saved so that finish puts it back whether run returns or throws.
    BatchResult* outer = top_;
    top_ = &result;
    ++nesting_;
    auto finish = [&] {
        --nesting_;
        top_ = outer;
        hasDeadline_ = false;
        running_ = false;
    };
    try {
        run(result);
    } catch (Error& e) {
        finish();
        // As in SQL Server without XACT_ABORT, a failed statement is undone alone and an
        // open transaction stays open. XACT_ABORT, an error of severity 20 or more and a
        // deadlock doom the transaction: it is rolled back whole. When SQLite itself ended
        // it (an interrupted write), the count follows.
        bool doomed = settings_.xactAbort || e.severity() >= 20 || e.number() == 1205;
        // ROLLBACK is only sent while SQLite still has a transaction open. Then, if no transaction
        // remains by either path, the explicit and write counters go back to zero for the next
        // request.
        if (doomed && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (sqlite3_get_autocommit(db_)) {
            explicitTransactions_ = 0;
            writeDepth_ = 0;
        }
        // The statements and messages gathered before the error travel with it, unless an inner
        // request already attached its own partial result.
        if (!e.partial()) e.setPartial(std::make_shared<const BatchResult>(std::move(result)));
        throw;
    } catch (...) {
        finish();
        if (sqlite3_get_autocommit(db_)) {
            explicitTransactions_ = 0;
            writeDepth_ = 0;
        }
        throw;
    }
    finish();
    return result;
}

BatchResult SqliteEngine::executeWithParameters(std::string_view batch, std::span<Parameter> params,
                                                int timeoutSeconds) {
    return request(timeoutSeconds, [&](BatchResult& result) {
        Declared declared;
        Frame frame;
        frame.result = &result;
        // Each name is folded and given a leading '@', so "Id" and "@Id" name one variable. A
        // second parameter with the same folded name fails with error 134 before anything runs.
        for (const Parameter& p : params) {
            std::string name = foldCase(p.name);
            if (name.empty() || name[0] != '@') name = "@" + name;
            ast::TypeName type = parameterType(p.sqlType);
            for (const auto& d : declared)
                if (d.first == name)
                    throw Error("The variable name '" + p.name +
                                    "' has already been declared. Variable names must be unique "
                                    "within a query batch or stored procedure.",
                                134, 15);
            declared.emplace_back(name, type);
            Value value = p.value;
            if (type.name == "DATETIME2") {
                // kept as its text to the 100 ns, so that it compares exactly
                if (auto* t = std::get_if<DateTime>(&value))
                    value = datetime2Text(*t, p.subMillisecond);
            } else if (static_cast<Type>(Parser::typeCategory(type.name)) != Type::Null) {
                value = convertTo(value, type);
            }
            frame.env[name] = Variable{type, std::move(value)};
        }
        // The declared list makes the parameters known when the batch is translated.
        auto prog = program(batch, declared);
        runProgram(*prog, frame);
        // Output parameters are copied back only when the whole batch ran without throwing, looked
        // up by the same folded '@' name as when declared.
        for (Parameter& p : params) {
            if (!p.isOutput) continue;
            std::string name = foldCase(p.name);
            if (name.empty() || name[0] != '@') name = "@" + name;
            auto it = frame.env.find(name);
            if (it != frame.env.end()) p.value = it->second.value;
        }
    });
}

}  // namespace server
