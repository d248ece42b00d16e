// The executor of translated programs: variables, procedure calls and their arguments,
// each kind of step, and the entry points execute() and callProcedure().

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Parser.h"
#include "SqliteEngine.h"
#include "SqliteEngineInternal.h"
#include "ValueText.h"
#include "values/TextFold.h"

namespace server {

namespace {

// Maps the value's alternative to its Type; NULL and any alternative not listed give Type::Null.
Type typeOfValue(const Value& v) {
    if (std::holds_alternative<std::int64_t>(v)) return Type::Integer;
    if (std::holds_alternative<double>(v)) return Type::Float;
    if (std::holds_alternative<std::string>(v)) return Type::Text;
    if (std::holds_alternative<DateTime>(v)) return Type::DateTime;
    return Type::Null;
}

}  // namespace

Value SqliteEngine::convertTo(const Value& v, const ast::TypeName& type) {
    // With no type name the value is returned unconverted.
    if (type.name.empty()) return v;
    // A text type declared without a length (length 0) converts as length 1, while the -1 set by
    // parameterType keeps the whole text.
    Value r = convertValue(
        v, type.name,
        type.length == 0 && static_cast<Type>(Parser::typeCategory(type.name)) == Type::Text
            ? 1
            : type.length,
        -1, false, false, session_);
    // a DATETIME2 is kept as its text to the 100 ns, so that it compares exactly
    if (type.name == "DATETIME2") {
        // The sub-millisecond digits come from the source when it was text, and are 0 when it was
        // already a DateTime or a number.
        if (auto* t = std::get_if<DateTime>(&r)) {
            auto* s = std::get_if<std::string>(&v);
            return datetime2Text(*t, s ? subMillisecondOf(*s) : 0);
        }
    }
    return r;
}

void SqliteEngine::assign(Frame& frame, const std::string& name, const std::string& op,
                          Value value) {
    auto it = frame.env.find(name);
    // A name missing from the frame fails with error 137, as bindAll does for an unknown variable.
    if (it == frame.env.end())
        throw Error("Must declare the scalar variable \"" + name + "\".", 137, 15);
    (void)op;  // compound operators were folded into the value by the printer
    // Every assignment goes through convertTo for the variable's declared type, so text assigned
    // to an INT variable is converted to INT.
    it->second.value = convertTo(value, it->second.type);
}

// Runs a procedure in two passes over args. The first maps each argument to a parameter and
// converts it. The second, after the body, copies output parameters and the return value back into
// args. An argument named @RETURN_VALUE is never an input, only the place for the return value.
void SqliteEngine::invoke(const ProcedureDef& def, std::string_view written,
                          std::vector<Argument>& args, BatchResult& sink) {
    std::vector<Value> values(def.parameters.size());
    std::vector<bool> given(def.parameters.size(), false);
    std::size_t positional = 0;
    std::string name(written);
    for (auto& a : args) {
        if (compareFolded(a.name, "@RETURN_VALUE") == 0) continue;
        std::size_t index;
        // Unnamed arguments take parameters in order, counted apart from named ones, and one more
        // than declared fails with 8144. Named ones match with or without '@' through
        // compareFolded, and an unknown name fails with 8145. A parameter given twice keeps the
        // later value.
        if (a.name.empty()) {
            index = positional++;
            if (index >= def.parameters.size())
                throw Error(
                    "Procedure or function " + def.name + " has too many arguments specified.",
                    8144, 16);
        } else {
            std::string n = a.name[0] == '@' ? a.name : "@" + a.name;
            index = def.parameters.size();
            for (std::size_t i = 0; i < def.parameters.size(); ++i)
                if (compareFolded(def.parameters[i].name, n) == 0) index = i;
            if (index == def.parameters.size())
                throw Error("'" + n + "' is not a parameter for procedure " + def.name + ".", 8145,
                            16);
        }
        const ParameterDef& p = def.parameters[index];
        try {
            values[index] = convertTo(a.value, typeNameFor(p.type, p.size > 0 ? p.size : -1));
        } catch (const Error&) {
            throw Error("Error converting data type " +
                            std::string(std::holds_alternative<std::string>(a.value) ? "varchar"
                                                                                     : "numeric") +
                            " to " +
                            (p.type == Type::Integer    ? "int"
                             : p.type == Type::Float    ? "float"
                             : p.type == Type::DateTime ? "datetime"
                                                        : "varchar") +
                            ".",
                        8114, 16);
        }
        given[index] = true;
    }
    // A parameter not given takes its default. An output parameter without one starts as a
    // default-constructed Value, and any other missing parameter fails with 201.
    for (std::size_t i = 0; i < def.parameters.size(); ++i) {
        if (given[i]) continue;
        if (def.parameters[i].defaultValue)
            values[i] = *def.parameters[i].defaultValue;
        else if (!def.parameters[i].isOutput)
            throw Error("Procedure or function '" + def.name + "' expects parameter '" +
                            def.parameters[i].name + "', which was not supplied.",
                        201, 16);
    }
    ProcedureContextImpl ctx(*this, def.name, def.parameters, std::move(values), sink);
    // The caller's procedure name is moved out and put back by leave. Messages and errors made in
    // the body name this procedure, and those after it name the caller again.
    std::string caller = std::move(procedure_);
    procedure_ = def.name;
    ++procedureDepth_;
    auto leave = [&] {
        --procedureDepth_;
        procedure_ = std::move(caller);
    };
    // The body runs inside one write, a transaction or a savepoint when one is open, and is undone
    // as a whole if it throws.
    beginWrite();
    try {
        def.body(ctx);
    } catch (Error& e) {
        endWrite(false);
        // An error from a nested procedure already carries that procedure's name and keeps it.
        if (e.procedure().empty()) e.setProcedure(def.name);
        leave();
        throw;
    } catch (...) {
        endWrite(false);
        leave();
        throw;
    }
    // On success leave runs before endWrite(true), so an error from the COMMIT is reported in the
    // caller's procedure.
    leave();
    endWrite(true);
    // output arguments
    positional = 0;
    for (auto& a : args) {
        if (compareFolded(a.name, "@RETURN_VALUE") == 0) {
            // A procedure that returned no value reports 0.
            a.value = Value{ctx.returnValue.value_or(0)};
            continue;
        }
        std::size_t index = positional;
        if (a.name.empty()) {
            ++positional;
        } else {
            std::string n = a.name[0] == '@' ? a.name : "@" + a.name;
            for (std::size_t i = 0; i < def.parameters.size(); ++i)
                if (compareFolded(def.parameters[i].name, n) == 0) index = i;
        }
        if (a.isOutput && index < def.parameters.size()) a.value = ctx.values()[index];
    }
    sink.returnValue = ctx.returnValue.value_or(0);
    // rowsAffected is only overwritten when the body set a count of zero or more.
    if (ctx.rowsAffected >= 0) sink.rowsAffected = ctx.rowsAffected;
    // A ProcedureEnd entry follows the procedure's own statements and carries its return status.
    record(StatementResult::Kind::ProcedureEnd, nullptr, -1, -1, sink.returnValue);
}

void SqliteEngine::runExec(const Op& op, Frame& frame) {
    const ProcedureDef* def = findProcedure(op.procedure, op.procedureNumber);
    if (!def)
        throw Error("Could not find stored procedure '" + op.procedureWritten + "'.", 2812, 16);
    std::vector<Argument> args;
    std::vector<int> argOf(op.args.size(), -1);  // op argument -> args index
    std::size_t position = 0;
    for (std::size_t k = 0; k < op.args.size(); ++k) {
        const auto& a = op.args[k];
        Argument arg;
        arg.name = a.name;
        arg.isOutput = a.output;
        // A positional argument takes its parameter's name, so a DEFAULT can be dropped without
        // moving the ones after it. EXEC p 1, DEFAULT, 3 on (@a, @b, @c) passes @a=1 and @c=3, and
        // invoke gives @b its default. A DEFAULT past the last parameter is dropped without error.
        if (a.name.empty()) {
            // positional: named after its parameter, so DEFAULT can keep the position
            if (position < def->parameters.size())
                arg.name = def->parameters[position].name;
            else if (!a.value.empty()) {
                throw Error(
                    "Procedure or function " + def->name + " has too many arguments specified.",
                    8144, 16);
            }
            ++position;
        }
        if (a.value.empty()) continue;  // DEFAULT
        arg.value = scalar(a.value, frame);
        // argOf stays -1 for a DEFAULT, so no output variable is assigned from it below.
        argOf[k] = static_cast<int>(args.size());
        args.push_back(std::move(arg));
    }
    invoke(*def, op.procedureWritten, args, *frame.result);
    // Output variables are assigned only after invoke returned, each converted to its variable's
    // type by assign.
    for (std::size_t k = 0; k < op.args.size(); ++k) {
        const auto& a = op.args[k];
        if (a.output && !a.outVariable.empty() && argOf[k] >= 0)
            assign(frame, a.outVariable, "=", args[static_cast<std::size_t>(argOf[k])].value);
    }
    // The return variable reads the status invoke stored in the batch result, 0 when none was
    // returned.
    if (!op.returnVariable.empty())
        assign(frame, op.returnVariable, "=", frame.result->returnValue.value_or(0));
}

void SqliteEngine::runOps(const std::vector<Op>& ops, Frame& frame) {
    for (const auto& op : ops) {
        // An error from a procedure invoked by this op carries that procedure's name. By then
        // procedure_ is back to the caller, so it gets no line here, and an error an inner op
        // already lined keeps its line.
        try {
            runOp(op, frame);
        } catch (Error& e) {
            // the innermost statement names its line; a procedure's own C++ has none
            if (!e.hasLine() && (e.procedure().empty() || e.procedure() == procedure_))
                e.setLine(op.line);
            throw;
        }
        // RETURN sets frame.returned, and each enclosing runOps stops at this same check, so the
        // rest of the batch or procedure is skipped.
        if (frame.returned) return;
    }
}

void SqliteEngine::runOp(const Op& op, Frame& frame) {
    // Checked before every op, so a cancel or an expired deadline also stops the batch between
    // statements, not only inside SQLite.
    checkDeadline();
    switch (op.kind) {
        case Op::Kind::Query: {
            ResultSet rs = query(op, frame);
            // lastRowCount_ is what @@rowcount binds to in the following statements.
            lastRowCount_ = static_cast<std::int64_t>(rs.rows.size());
            frame.result->resultSets.push_back(std::move(rs));
            record(StatementResult::Kind::Statement, frame.result,
                   static_cast<int>(frame.result->resultSets.size()) - 1, lastRowCount_);
            break;
        }
        case Op::Kind::Change: {
            // change runs in its own write and returns SQLite's count of changed rows.
            std::int64_t rows = change(op, frame);
            frame.result->rowsAffected = rows;
            lastRowCount_ = rows;
            record(StatementResult::Kind::Statement, frame.result, -1, rows);
            break;
        }
        case Op::Kind::Assign: {
            std::vector<std::string> temps;
            try {
                // Table functions the statement reads become temp tables first and are dropped on
                // every path.
                materialize(op, frame, temps);
                bool cached = false;
                sqlite3_stmt* stmt = prepare(op.sql.text, cached);
                std::int64_t count = 0;
                try {
                    bindAll(stmt, op.sql, frame);
                    int rc;
                    const int n = sqlite3_column_count(stmt);
                    // Each row assigns again, so after SELECT @a = c FROM t the variables hold the
                    // last row's values. With no rows they keep their old values, and @@rowcount
                    // becomes 0.
                    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                        ++count;
                        std::vector<Value> row;
                        for (int i = 0; i < n; ++i) row.push_back(columnValue(stmt, i));
                        // With fold, each variable's expression is evaluated per row with the
                        // row's values bound, so @s = @s + c adds up over all rows. Without fold,
                        // columns go to variables in order, and variables beyond the row's width
                        // are left as they were.
                        if (op.fold) {
                            for (std::size_t i = 0; i < op.assignVars.size(); ++i)
                                assign(frame, op.assignVars[i], "=",
                                       scalar(op.foldExprs[i], frame, &row));
                        } else {
                            for (std::size_t i = 0; i < op.assignVars.size() && i < row.size(); ++i)
                                assign(frame, op.assignVars[i], "=", row[i]);
                        }
                    }
                    if (rc != SQLITE_DONE) raise(rc);
                } catch (...) {
                    release(stmt, cached);
                    throw;
                }
                release(stmt, cached);
                lastRowCount_ = count;
            } catch (...) {
                dropTemps(temps);
                throw;
            }
            dropTemps(temps);
            record(StatementResult::Kind::Statement, frame.result, -1, lastRowCount_);
            break;
        }
        case Op::Kind::Exec:
            runExec(op, frame);
            break;
        case Op::Kind::Declare:
            // Each variable starts as NULL of its declared type and then gets its initial value,
            // converted like any assignment. A later initializer can use an earlier variable of
            // the same DECLARE.
            for (const auto& d : op.declarations) {
                frame.env[d.name] = Variable{d.type, Value{}};
                if (!d.init.empty()) assign(frame, d.name, "=", scalar(d.init, frame));
            }
            break;
        case Op::Kind::SetVariable:
            assign(frame, op.variable, op.assignOp, scalar(op.sql, frame));
            break;
        // Only DATEFORMAT, NOCOUNT and XACT_ABORT change anything, yet every SET is still recorded
        // as a statement below.
        case Op::Kind::SetOption:
            if (op.option == "DATEFORMAT") session_.dateFormat = foldCase(op.optionValue);
            if (op.option == "NOCOUNT") settings_.noCount = op.optionValue == "ON";
            if (op.option == "XACT_ABORT") settings_.xactAbort = op.optionValue == "ON";
            break;
        // The DDL runs in its own write. The schema cache is cleared whether it succeeds or fails,
        // cache_ only on success.
        case Op::Kind::Ddl:
            beginWrite();
            try {
                exec(op.sql.text);
                if (!op.viewName.empty()) saveViewColumns(op);
            } catch (...) {
                endWrite(false);
                schema_.clear();
                throw;
            }
            endWrite(true);
            schema_.clear();
            cache_.clear();
            // prepared statements would re-prepare themselves; dropping the idle ones frees
            // what the old schema needed (a statement still stepping stays)
            for (auto it = statements_.begin(); it != statements_.end();) {
                if (statementBusy_[it->first]) {
                    ++it;
                    continue;
                }
                sqlite3_finalize(it->second);
                statementBusy_.erase(it->first);
                it = statements_.erase(it);
            }
            break;
        // The first BEGIN opens a SQLite transaction, or the savepoint qor_tran when a write such
        // as a procedure's is already open. Nested BEGINs only count.
        case Op::Kind::Begin:
            if (explicitTransactions_ == 0 && writeDepth_ == 0)
                exec("BEGIN IMMEDIATE");
            else if (explicitTransactions_ == 0)
                exec("SAVEPOINT qor_tran");
            ++explicitTransactions_;
            break;
        case Op::Kind::Commit:
            if (explicitTransactions_ == 0)
                throw Error(
                    "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", 3902,
                    16);
            // Only the COMMIT that brings the count to zero commits or releases qor_tran; earlier
            // ones only count down.
            if (--explicitTransactions_ == 0)
                exec(writeDepth_ == 0 ? "COMMIT" : "RELEASE qor_tran");
            break;
        case Op::Kind::Rollback:
            if (explicitTransactions_ == 0)
                throw Error(
                    "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                    3903, 16);
            // ROLLBACK undoes every nesting level at once and sets the count to 0 however many
            // BEGINs were open.
            explicitTransactions_ = 0;
            if (writeDepth_ == 0)
                exec("ROLLBACK");
            else
                exec("ROLLBACK TO qor_tran; RELEASE qor_tran");
            break;
        case Op::Kind::Return:
            // The value is converted to INT; when that gives no integer the return value stays as
            // it was.
            if (!op.sql.empty()) {
                Value v = scalar(op.sql, frame);
                Value i = convertValue(v, "INT", 0, -1, false, false, session_);
                if (auto* n = std::get_if<std::int64_t>(&i)) frame.result->returnValue = *n;
            }
            frame.returned = true;
            break;
        case Op::Kind::If: {
            Value c = scalar(op.sql, frame);
            // Only a non-zero integer is true, so a NULL, text or float condition takes the ELSE
            // branch when there is one.
            bool yes = std::holds_alternative<std::int64_t>(c) && std::get<std::int64_t>(c) != 0;
            if (yes)
                runOp(op.children[0], frame);
            else if (op.hasElse)
                runOp(op.children[1], frame);
            break;
        }
        case Op::Kind::Block:
            runOps(op.children, frame);
            break;
        case Op::Kind::Print:
            // PRINT adds a message with number 0, severity 0 and state 1.
            addMessage(0, 0, 1, valueText(scalar(op.sql, frame)), op.line);
            break;
        case Op::Kind::Raise:
            runRaise(op, frame);
            break;
    }
    // Ops that recorded their own entry, or whose inner ops did, are skipped here. Every other
    // kind gets one entry with no row count.
    switch (op.kind) {
        case Op::Kind::Query:
        case Op::Kind::Change:
        case Op::Kind::Assign:
        case Op::Kind::Exec:
        case Op::Kind::If:
        case Op::Kind::Block:
            break;  // counted above, or by the statements inside
        default:
            record(StatementResult::Kind::Statement, frame.result, -1, -1);
    }
}

void SqliteEngine::runProgram(const Program& program, Frame& frame) {
    // A batch with more placeholders than values fails with 8178 before anything runs.
    if (static_cast<int>(frame.params.size()) < program.placeholders)
        throw Error("No value given for one or more required parameters.", 8178, 16);
    // A batch that is only EXEC proc, sent with client parameters, passes them as positional
    // arguments in order. None is an output, so nothing is copied back.
    if (program.singleBareExec && !frame.params.empty()) {
        // EXEC proc with the parameters as its positional arguments
        const Op& op = program.ops[0];
        const ProcedureDef* def = findProcedure(op.procedure, op.procedureNumber);
        if (!def)
            throw Error("Could not find stored procedure '" + op.procedureWritten + "'.", 2812, 16);
        std::vector<Argument> args;
        for (const auto& v : frame.params) args.push_back(Argument{"", v, typeOfValue(v), false});
        invoke(*def, op.procedureWritten, args, *frame.result);
        return;
    }
    runOps(program.ops, frame);
}

// Runs a batch inside the current request: no deadline is set and top_ is unchanged. Its
// statements are recorded into the outer batch with result-set index -1, while its result sets
// stay in the returned BatchResult.
BatchResult SqliteEngine::runNested(std::string_view batch, std::span<const Value> params) {
    auto prog = program(batch);
    BatchResult result;
    Frame frame;
    frame.params = params;
    frame.result = &result;
    ++nesting_;
    try {
        runProgram(*prog, frame);
        --nesting_;
        return result;
    } catch (...) {
        --nesting_;
        throw;
    }
}

BatchResult SqliteEngine::execute(std::string_view batch, std::span<const Value> params,
                                  int timeoutSeconds) {
    return request(timeoutSeconds, [&](BatchResult& result) {
        auto prog = program(batch);
        Frame frame;
        frame.params = params;
        frame.result = &result;
        runProgram(*prog, frame);
    });
}

BatchResult SqliteEngine::callProcedure(std::string_view name, std::span<Argument> args,
                                        int timeoutSeconds) {
    return request(timeoutSeconds, [&](BatchResult& result) {
        // the name goes through the parser: qualifiers and ;n as in an EXEC
        ast::Batch parsed = Parser::parse("EXEC " + std::string(name));
        if (parsed.statements.size() != 1 ||
            parsed.statements[0]->kind != ast::Statement::Kind::Exec ||
            !parsed.statements[0]->args.empty())
            throw Error("Could not find stored procedure '" + std::string(name) + "'.", 2812, 16);
        const auto& st = *parsed.statements[0];
        const ProcedureDef* def = findProcedure(st.procedure, st.procedureNumber);
        if (!def)
            throw Error("Could not find stored procedure '" + st.procedureWritten + "'.", 2812, 16);
        // invoke works on a copy. Output values and @RETURN_VALUE go back into the caller's span,
        // in the same order, only when the call succeeds.
        std::vector<Argument> list(args.begin(), args.end());
        invoke(*def, st.procedureWritten, list, result);
        std::copy(list.begin(), list.end(), args.begin());
    });
}

}  // namespace server
