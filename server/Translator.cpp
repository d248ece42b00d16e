// The printer's entry points and its statements: batch and control flow, variables and
// SET options, INSERT, UPDATE, DELETE, EXEC and CREATE TABLE.

#include "server/Translator.h"

#include <algorithm>
#include <set>

#include "server/Parser.h"
#include "server/TranslatorInternal.h"
#include "values/SqlText.h"
#include "values/TextFold.h"

namespace server {

using namespace ast;

// Scans the columns in declaration order and returns the first whose name compares equal to name
// under compareFolded, or nullptr when none does; callers treat nullptr on a known table as an
// invalid column.
const ColumnInfo* TableInfo::column(std::string_view name) const {
    for (const auto& c : columns)
        if (compareFolded(c.name, name) == 0) return &c;
    return nullptr;
}

// Wraps the name in double quotes and doubles each embedded double quote, so a"b becomes "a""b"
// and any name, including one with spaces or quotes, reads as a single identifier.
std::string Translator::quoteName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string Translator::quoteText(std::string_view text) {
    // SQLite reads a string literal as T-SQL does: apostrophes doubled.
    return values::sqlTextLiteral(text);
}

namespace translator_internal {

// Each statement of the batch becomes exactly one top-level Op, in source order; nested statements
// of IF and blocks become that Op's children.
Program Printer::run(const Batch& batch) {
    Program program;
    program.placeholders = batch.placeholders;
    for (const auto& st : batch.statements) program.ops.push_back(statement(*st));
    // singleBareExec is set only for a batch that is exactly one EXEC with no arguments and no
    // placeholders, such as a lone procedure name.
    if (program.ops.size() == 1 && program.ops[0].kind == Op::Kind::Exec &&
        program.ops[0].args.empty() && batch.placeholders == 0)
        program.singleBareExec = true;
    return program;
}

// Points op_ and cur_ at the new Op so that helpers called below record bindings and
// materializations into this Op's Sql; both are restored at the end because IF and blocks recurse
// through here for their children.
Op Printer::statement(const Statement& st) {
    Op op;
    Op* savedOp = op_;
    op_ = &op;
    op.line = st.line;
    Sql* savedSql = cur_;
    cur_ = &op.sql;
    switch (st.kind) {
        case Statement::Kind::Select:
            selectStatement(st, op);
            break;
        case Statement::Kind::Insert:
            op.kind = Op::Kind::Change;
            op.sql.text = insert(st);
            break;
        case Statement::Kind::Update:
            op.kind = Op::Kind::Change;
            op.sql.text = update(st);
            break;
        case Statement::Kind::Delete:
            op.kind = Op::Kind::Change;
            op.sql.text = remove(st);
            break;
        case Statement::Kind::Exec:
            exec(st, op);
            break;
        case Statement::Kind::Declare:
            op.kind = Op::Kind::Declare;
            for (const auto& d : st.declarations) {
                // A name is rejected with error 134 if it is already in variables_, so a second
                // DECLARE of the same name in one batch fails even when the first was in another
                // block.
                if (variables_.count(d.name))
                    throw Error("The variable name '" + d.name +
                                    "' has already been declared. Variable names must be unique "
                                    "within a query batch or stored procedure.",
                                134, 15);
                // The initializer is printed as its own SELECT in its own scope; the variable's
                // type is recorded only after it, and later SET and EXEC checks consult
                // variables_.
                Op::Declared decl{d.name, d.type, {}};
                if (d.init) decl.init = scalar(*d.init);
                variables_[d.name] = d.type;
                op.declarations.push_back(std::move(decl));
            }
            break;
        case Statement::Kind::SetVariable: {
            op.kind = Op::Kind::SetVariable;
            requireVariable(st.variable);
            op.variable = st.variable;
            op.assignOp = st.assignOp;
            op.sql = compound(st.variable, st.assignOp, *st.value);
            break;
        }
        case Statement::Kind::SetOption:
            setOption(st, op);
            break;
        case Statement::Kind::CreateTable:
            op.kind = Op::Kind::Ddl;
            op.schemaChange = true;
            op.sql.text = createTable(st);
            break;
        case Statement::Kind::CreateView: {
            op.kind = Op::Kind::Ddl;
            op.schemaChange = true;
            std::string body = select(*st.select, nullptr);
            // The view body is printed with cur_ on this Op, so any variable or parameter it
            // referenced shows up as a binding or materialization here; a stored view cannot carry
            // those, so the statement fails with error 4511.
            if (!op.sql.bindings.empty() || !op.materialize.empty())
                throw Error(
                    "Create View or Function failed because no column name was "
                    "specified for a parameter or variable.",
                    4511, 16);
            op.sql.text = "CREATE VIEW " + Translator::quoteName(st.table) + " AS " + body;
            // SQLite knows no type for a view's expression columns: the server keeps them
            op.viewName = st.table;
            op.viewColumns = selectColumns(*st.select);
            break;
        }
        case Statement::Kind::CreateIndex: {
            op.kind = Op::Kind::Ddl;
            op.schemaChange = true;
            std::string text = st.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
            text += Translator::quoteName(st.indexName) + " ON " + Translator::quoteName(st.table) +
                    " (";
            for (std::size_t i = 0; i < st.columns.size(); ++i)
                text += (i ? ", " : "") + Translator::quoteName(st.columns[i]);
            op.sql.text = text + ")";
            break;
        }
        case Statement::Kind::Drop:
            op.kind = Op::Kind::Ddl;
            op.schemaChange = true;
            op.sql.text = "DROP " + st.dropKind + (st.ifExists ? " IF EXISTS " : " ") +
                          Translator::quoteName(st.table);
            // Only a dropped view records its name, in the same field CREATE VIEW fills.
            if (st.dropKind == "VIEW") op.viewName = st.table;
            break;
        case Statement::Kind::Begin:
            op.kind = Op::Kind::Begin;
            break;
        case Statement::Kind::Commit:
            op.kind = Op::Kind::Commit;
            break;
        case Statement::Kind::Rollback:
            op.kind = Op::Kind::Rollback;
            break;
        case Statement::Kind::Return:
            op.kind = Op::Kind::Return;
            if (st.value) op.sql = scalar(*st.value);
            break;
        case Statement::Kind::Print:
            op.kind = Op::Kind::Print;
            op.sql = scalar(*st.value);
            break;
        case Statement::Kind::Raiserror:
            op.kind = Op::Kind::Raise;
            op.isThrow = st.isThrow;
            for (const auto& a : st.raiseArgs) op.values.push_back(scalar(*a));
            break;
        case Statement::Kind::If:
            op.kind = Op::Kind::If;
            {
                // The condition is printed into its own Sql and scope and wrapped in CASE, so
                // running it always yields 1 or 0, even when the condition itself is NULL.
                Sql cond;
                cur_ = &cond;
                scopes_.emplace_back();
                std::string c = expr(*st.condition);
                scopes_.pop_back();
                cond.text = "SELECT CASE WHEN " + c + " THEN 1 ELSE 0 END";
                op.sql = std::move(cond);
            }
            for (const auto& child : st.body) op.children.push_back(statement(*child));
            // The parser's body holds the THEN branch first; a second child is what marks the IF
            // as having an ELSE.
            op.hasElse = st.body.size() > 1;
            break;
        case Statement::Kind::Block:
            op.kind = Op::Kind::Block;
            for (const auto& child : st.body) op.children.push_back(statement(*child));
            break;
    }
    cur_ = savedSql;
    op_ = savedOp;
    return op;
}

void Printer::requireVariable(const std::string& name) {
    // Names starting with @@ are system variables and pass without a declaration; any other
    // undeclared name raises error 137.
    if (name.rfind("@@", 0) == 0) return;
    if (!variables_.count(name))
        throw Error("Must declare the scalar variable \"" + name + "\".", 137, 15);
}

// "SELECT expr" without FROM, in a scope of its own.
Sql Printer::scalar(const Expr& e) {
    // cur_ is swapped to the returned Sql so bindings made while printing the expression land
    // there, and the fresh scope keeps the expression from seeing any FROM tables.
    Sql sql;
    Sql* saved = cur_;
    cur_ = &sql;
    scopes_.emplace_back();
    sql.text = "SELECT " + expr(e);
    scopes_.pop_back();
    cur_ = saved;
    return sql;
}

// SET @v = e, SET @v += e
Sql Printer::compound(const std::string& var, const std::string& op, const Expr& e) {
    Sql sql;
    Sql* saved = cur_;
    cur_ = &sql;
    scopes_.emplace_back();
    std::string value = expr(e);
    // For a compound operator the first character picks the arithmetic, so "+=" becomes "+"; SET
    // @n += 1 prints "SELECT " plus arithmetic("+", binding of @n, type of @n, "1", type of 1),
    // letting arithmetic apply both operand types.
    if (op != "=") {
        SType vt = variableType(var);
        SType et = typeOf(e);
        std::string v = bind(Binding{Binding::Kind::Variable, 0, var});
        value = arithmetic(op.substr(0, 1), v, vt, value, et);
    }
    sql.text = "SELECT " + value;
    scopes_.pop_back();
    cur_ = saved;
    return sql;
}

// Records the option and value on the Op and only validates here: unknown option names and bad
// values end in an error, and nothing is executed.
void Printer::setOption(const Statement& st, Op& op) {
    op.kind = Op::Kind::SetOption;
    op.option = st.option;
    op.optionValue = st.optionValue;
    static const std::set<std::string> onOff = {"NOCOUNT",
                                                "ANSI_NULLS",
                                                "ANSI_WARNINGS",
                                                "ANSI_PADDING",
                                                "QUOTED_IDENTIFIER",
                                                "XACT_ABORT",
                                                "ARITHABORT",
                                                "CONCAT_NULL_YIELDS_NULL",
                                                "ANSI_NULL_DFLT_ON",
                                                "IMPLICIT_TRANSACTIONS",
                                                "NUMERIC_ROUNDABORT",
                                                "TRANSACTION"};
    if (st.option == "DATEFORMAT") {
        static const std::set<std::string> orders = {"DMY", "MDY", "YMD", "YDM", "MYD", "DYM"};
        // DATEFORMAT accepts only the six day, month and year orders; any other value raises error
        // 2741, with the value shown in lower case.
        if (!orders.count(st.optionValue))
            throw Error("'" + lower(st.optionValue) + "' is an invalid date format.", 2741, 16);
        return;
    }
    // These options are accepted with any value and left to whatever runs the Op.
    if (st.option == "LANGUAGE" || st.option == "DATEFIRST" || st.option == "LOCK_TIMEOUT" ||
        st.option == "ROWCOUNT" || st.option == "TEXTSIZE")
        return;
    if (onOff.count(st.option)) {
        // Options in the on and off list need ON or OFF, except TRANSACTION, whose value is not
        // checked here.
        if (st.option != "TRANSACTION" && st.optionValue != "ON" && st.optionValue != "OFF")
            syntax(st.optionValue);
        return;
    }
    syntax(st.option);
}

std::string Printer::insert(const Statement& st) {
    const TableInfo& info = schema_.table(lower(st.table));
    std::vector<std::string> columns = st.columns;
    std::vector<const ColumnInfo*> targets;
    // Without a column list on a known table, the target columns are all non-IDENTITY columns in
    // declaration order, since IDENTITY values are generated.
    if (columns.empty() && info.exists) {
        for (const auto& c : info.columns)
            if (!c.identity) columns.push_back(c.name);
    }
    for (const auto& c : columns) {
        const ColumnInfo* ci = info.exists ? info.column(c) : nullptr;
        // On a known table a missing column raises error 207; on an unknown table the target stays
        // nullptr, so coerce gets no column type.
        if (info.exists && !ci) throw Error("Invalid column name '" + c + "'.", 207, 16);
        targets.push_back(ci);
    }
    std::string head = "INSERT INTO " + Translator::quoteName(st.table);
    // DEFAULT VALUES returns before any row or SELECT is looked at.
    if (st.defaultValues) return head + " DEFAULT VALUES";
    auto columnList = [&](const std::vector<std::size_t>& which) {
        std::string text = " (";
        for (std::size_t k = 0; k < which.size(); ++k)
            text += (k ? ", " : "") + Translator::quoteName(columns[which[k]]);
        return text + ")";
    };
    if (!st.rows.empty()) {
        // DEFAULT in a single row leaves the column out
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A null expression in a row stands for DEFAULT; only with a single row is that column
            // dropped from the list, e.g. (a, b) VALUES (1, DEFAULT) prints ("a") VALUES (1),
            // while with several rows the DEFAULT reaches the syntax error below.
            bool isDefault = st.rows.size() == 1 && i < st.rows[0].size() && !st.rows[0][i];
            if (!isDefault) which.push_back(i);
        }
        // An empty column list here means no target columns are known, so values are printed as
        // written, with no count check and no coercion.
        if (columns.empty()) {
            // unknown table: let SQLite name the error
            std::string text = head + " VALUES ";
            for (std::size_t r = 0; r < st.rows.size(); ++r) {
                text += (r ? ", (" : "(");
                for (std::size_t i = 0; i < st.rows[r].size(); ++i) {
                    if (!st.rows[r][i]) syntax("DEFAULT");
                    text += (i ? ", " : "") + expr(*st.rows[r][i]);
                }
                text += ")";
            }
            return text;
        }
        std::string text = head + columnList(which) + " VALUES ";
        for (std::size_t r = 0; r < st.rows.size(); ++r) {
            const auto& row = st.rows[r];
            // A row longer than the column list raises error 109 and a shorter one error 110,
            // before any of its values are printed.
            if (row.size() != columns.size()) {
                if (row.size() > columns.size())
                    throw Error(
                        "There are more columns in the INSERT statement than values "
                        "specified in the VALUES clause. The number of values in the "
                        "VALUES clause must match the number of columns specified in "
                        "the INSERT statement.",
                        109, 15);
                throw Error(
                    "There are fewer columns in the INSERT statement than values "
                    "specified in the VALUES clause. The number of values in the "
                    "VALUES clause must match the number of columns specified in the "
                    "INSERT statement.",
                    110, 15);
            }
            text += (r ? ", (" : "(");
            bool first = true;
            for (std::size_t i : which) {
                if (!row[i]) syntax("DEFAULT");
                // Each value is coerced toward its target column; targets[i] is nullptr for an
                // unknown table.
                text += (first ? "" : ", ") + coerce(row[i].get(), expr(*row[i]), targets[i]);
                first = false;
            }
            text += ")";
        }
        return text;
    }
    // INSERT ... SELECT
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < columns.size(); ++i) all.push_back(i);
    std::string cols = columns.empty() ? "" : columnList(all);
    // Conversion is needed only when some known target column is DATETIME or integer.
    bool convert = std::any_of(targets.begin(), targets.end(), [](const ColumnInfo* c) {
        return c && (c->type == Type::DateTime || c->type == Type::Integer);
    });
    std::string body = select(*st.select, nullptr);
    // Without a conversion, or without a column list to line values up against, the SELECT is
    // inserted directly.
    if (!convert || columns.empty()) return head + cols + " " + body;
    std::string names, values;
    // Otherwise the SELECT becomes a CTE with columns c0, c1 and so on, and each DATETIME or
    // integer target reads its column through castTo; for (a, b) with b a DATETIME the outer
    // SELECT lists "c0" and castTo of "c1".
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string n = Translator::quoteName("c" + std::to_string(i));
        names += (i ? ", " : "") + n;
        const ColumnInfo* c = targets[i];
        if (c && (c->type == Type::DateTime || c->type == Type::Integer))
            values += (i ? ", " : "") + castTo(n, typeNameOf(c->type, c->size), -1, true);
        else
            values += (i ? ", " : "") + n;
    }
    return "WITH \"qor_src\"(" + names + ") AS (" + body + ") " + head + cols + " SELECT " +
           values + " FROM \"qor_src\"";
}

// The FROM item that names the target of UPDATE/DELETE ... FROM: by alias or by name.
const TableRef* Printer::findTarget(const TableRef& ref, const std::string& target) {
    // Searches joins depth first, left side before right, and returns the first match; items other
    // than named tables, such as derived tables, never match.
    if (ref.kind == TableRef::Kind::Join) {
        if (const TableRef* t = findTarget(*ref.left, target)) return t;
        return findTarget(*ref.right, target);
    }
    if (ref.kind != TableRef::Kind::Named) return nullptr;
    // target is already lower-cased by the caller; the alias is checked before the table name, so
    // an alias equal to another table's name wins.
    if (!ref.alias.empty() && lower(ref.alias) == target) return &ref;
    if (lower(ref.name) == target) return &ref;
    return nullptr;
}

const TableRef* Printer::targetOf(const Statement& st) {
    // Returns the match from the first FROM item that contains one, or nullptr when the target is
    // not in FROM.
    for (const auto& ref : st.from)
        if (const TableRef* t = findTarget(*ref, lower(st.table))) return t;
    return nullptr;
}

std::string Printer::rowFilter(const Statement& st) {
    // TOP (n) and FROM joins: pick the target's rows by rowid
    std::string ref = Translator::quoteName(st.table);
    if (const TableRef* t = targetOf(st))
        ref = Translator::quoteName(t->alias.empty() ? t->name : t->alias);
    // The outer statement is limited to rows whose rowid the subquery selects, so DELETE TOP (2)
    // FROM t WHERE c prints WHERE rowid IN (SELECT "t".rowid FROM "t" WHERE c LIMIT 2); the
    // subquery's rowid comes from the alias when the target has one.
    std::string text = " WHERE rowid IN (SELECT " + ref + ".rowid";
    if (st.from.empty()) {
        text += " FROM " + Translator::quoteName(st.table);
    } else {
        text += " FROM ";
        for (std::size_t i = 0; i < st.from.size(); ++i)
            text += (i ? ", " : "") + tableRef(*st.from[i]);
    }
    if (st.where) text += " WHERE " + expr(*st.where);
    if (st.top) text += " LIMIT " + expr(*st.top);
    return text + ")";
}

std::string Printer::update(const Statement& st) {
    // UPDATE alias SET ... FROM table alias: the target is the aliased table
    std::string target = st.table;
    // When the name after UPDATE is an alias of a FROM item, the real table of that item is the
    // one updated.
    if (const TableRef* t = targetOf(st);
        t && !t->alias.empty() && lower(t->alias) == lower(st.table))
        target = t->name;
    const TableInfo& info = schema_.table(lower(target));
    // The target's columns go into a scope of their own so that SET values and the WHERE clause
    // resolve column names against the target table.
    scopes_.emplace_back();
    ScopeEntry entry;
    entry.name = lower(target);
    entry.known = info.exists;
    entry.columns = info.columns;
    scopes_.back().push_back(entry);
    std::string text = "UPDATE " + Translator::quoteName(target) + " SET ";
    for (std::size_t i = 0; i < st.assignments.size(); ++i) {
        const auto& [column, value] = st.assignments[i];
        // Assigning a variable in UPDATE ... SET is not supported here and ends in a syntax error.
        if (column[0] == '@') syntax(column);
        const ColumnInfo* ci = info.exists ? info.column(column) : nullptr;
        if (info.exists && !ci) throw Error("Invalid column name '" + column + "'.", 207, 16);
        std::string v;
        // A missing value expression prints as NULL.
        if (!value) {
            v = "NULL";
        } else {
            v = coerce(value.get(), expr(*value), ci);
        }
        text += (i ? ", " : "") + Translator::quoteName(column) + " = " + v;
    }
    // TOP or a FROM clause needs the rowid filter; otherwise the WHERE clause applies to the
    // target directly.
    if (!st.from.empty() || st.top) {
        text += rowFilter(st);
    } else if (st.where) {
        text += " WHERE " + expr(*st.where);
    }
    scopes_.pop_back();
    return text;
}

std::string Printer::remove(const Statement& st) {
    // Unlike UPDATE, the name after DELETE is used as written, without resolving an alias from
    // FROM.
    const TableInfo& info = schema_.table(lower(st.table));
    scopes_.emplace_back();
    ScopeEntry entry;
    entry.name = lower(st.table);
    entry.known = info.exists;
    entry.columns = info.columns;
    scopes_.back().push_back(entry);
    std::string text = "DELETE FROM " + Translator::quoteName(st.table);
    if (!st.from.empty() || st.top)
        text += rowFilter(st);
    else if (st.where)
        text += " WHERE " + expr(*st.where);
    scopes_.pop_back();
    return text;
}

void Printer::exec(const Statement& st, Op& op) {
    op.kind = Op::Kind::Exec;
    op.procedure = lower(st.procedure);
    op.procedureWritten = st.procedureWritten;
    op.procedureNumber = st.procedureNumber;
    // A return variable must already be declared.
    if (!st.returnVariable.empty()) {
        requireVariable(st.returnVariable);
        op.returnVariable = st.returnVariable;
    }
    bool named = false;
    for (const auto& a : st.args) {
        Op::Arg arg;
        arg.name = a.name;
        arg.output = a.output;
        // Once one argument has been passed as @name = value, a later positional argument raises
        // error 119.
        if (a.name.empty() && named)
            throw Error(
                "Must pass parameter number 2 and subsequent parameters as '@name = "
                "value'. After the form '@name = value' has been used, all "
                "subsequent parameters must be passed in the form '@name = value'.",
                119, 15);
        if (!a.name.empty()) named = true;
        if (a.value) {
            // An OUTPUT argument must be a declared variable, and outVariable records which
            // variable receives the result.
            if (a.output) {
                if (a.value->kind != ExprKind::Variable) syntax("OUTPUT");
                requireVariable(a.value->text);
                arg.outVariable = a.value->text;
            }
            // Each argument value, including an OUTPUT variable's current value, is printed as its
            // own SELECT in its own scope.
            arg.value = scalar(*a.value);
        }
        op.args.push_back(std::move(arg));
    }
}

// A CHECK expression over the new table's own columns, without parameters.
std::string Printer::constraintExpr(const Expr& e, const Statement& st) {
    // The expression is printed into a scratch Sql whose bindings serve only the check below; the
    // scope lists the new table's columns marked known, since the schema does not hold the table
    // yet.
    Sql scratch;
    Sql* saved = cur_;
    cur_ = &scratch;
    scopes_.emplace_back();
    ScopeEntry entry;
    entry.name = lower(st.table);
    entry.known = true;
    for (const auto& c : st.columnDefs)
        entry.columns.push_back(
            ColumnInfo{c.name, categoryOf(c.type), textSize(c.type), c.type.name, false});
    scopes_.back().push_back(std::move(entry));
    std::string text = expr(e);
    scopes_.pop_back();
    cur_ = saved;
    // A variable or parameter in a CHECK would leave a binding, which a stored constraint cannot
    // carry, so it is a syntax error.
    if (!scratch.bindings.empty()) syntax("CHECK");
    return text;
}

std::string Printer::createTable(const Statement& st) {
    std::string text = "CREATE TABLE " + Translator::quoteName(st.table) + " (";
    bool first = true;
    bool identityKey = false;  // the table-level key is the IDENTITY column, printed there
    for (const auto& c : st.columnDefs) {
        text += first ? "" : ", ";
        first = false;
        text += Translator::quoteName(c.name) + " ";
        Type cat = categoryOf(c.type);
        // A column is a key if declared so itself, or if it is IDENTITY and the table has no
        // table-level key.
        bool pk = c.primaryKey || (c.identity && st.primaryKey.empty());
        bool tableKeyIsThis = st.primaryKey.size() == 1 && lower(st.primaryKey[0]) == lower(c.name);
        // An integer IDENTITY column becomes SQLite's autoincrementing row id when there is no
        // table key or the key is just this column; for id INT IDENTITY with PRIMARY KEY (id),
        // identityKey suppresses the separate clause at the end.
        if (c.identity && cat == Type::Integer && (st.primaryKey.empty() || tableKeyIsThis)) {
            text += "INTEGER PRIMARY KEY AUTOINCREMENT";
            identityKey = tableKeyIsThis;
        } else if (pk && cat == Type::Integer && st.primaryKey.empty()) {
            // SQLite's row id: key lookups by the fastest path, SCOPE_IDENTITY() gives it
            text += "INTEGER PRIMARY KEY";
        } else {
            // Other columns keep their declared type with length and scale, e.g. DECIMAL(10,2).
            text += c.type.name;
            if (c.type.length > 0) {
                text += "(" + std::to_string(c.type.length);
                if (c.type.scale > 0) text += "," + std::to_string(c.type.scale);
                text += ")";
            } else if (cat == Type::Text && c.type.length == 0 && c.type.name != "TEXT" &&
                       c.type.name != "NTEXT" && c.type.name != "SYSNAME") {
                text += "(1)";
            }
            if (pk) text += " PRIMARY KEY";
        }
        if (c.notNull) text += " NOT NULL";
        if (c.unique) text += " UNIQUE";
        // The default is printed in a scratch scope; bindings from variables or parameters are
        // rejected, and a DATETIME column with a default of another type gets it through castTo to
        // DATETIME.
        if (c.defaultValue) {
            Sql scratch;
            Sql* saved = cur_;
            cur_ = &scratch;
            scopes_.emplace_back();
            std::string d = expr(*c.defaultValue);
            scopes_.pop_back();
            cur_ = saved;
            if (!scratch.bindings.empty()) syntax("DEFAULT");
            if (cat == Type::DateTime && typeOf(*c.defaultValue).type != Type::DateTime)
                d = castTo(d, {"DATETIME", 0, 0}, -1, false);
            text += " DEFAULT (" + d + ")";
        }
        // Text columns compare under the tsql_ci collation.
        if (cat == Type::Text) text += " COLLATE tsql_ci";
        if (c.check) text += " CHECK (" + constraintExpr(*c.check, st) + ")";
        if (!c.references.empty()) {
            text += " REFERENCES " + Translator::quoteName(c.references);
            if (!c.referencesColumn.empty())
                text += "(" + Translator::quoteName(c.referencesColumn) + ")";
        }
    }
    auto names = [](const std::vector<std::string>& list) {
        std::string out = "(";
        for (std::size_t i = 0; i < list.size(); ++i)
            out += (i ? ", " : "") + Translator::quoteName(list[i]);
        return out + ")";
    };
    // The table-level key is printed here unless it was already printed on the IDENTITY column.
    if (!st.primaryKey.empty() && !identityKey) text += ", PRIMARY KEY " + names(st.primaryKey);
    // Table constraints follow the columns in declaration order; CHECK uses the same
    // parameter-free printing as column checks.
    for (const auto& c : st.constraints) {
        switch (c.kind) {
            case TableConstraint::Kind::Unique:
                text += ", UNIQUE " + names(c.columns);
                break;
            case TableConstraint::Kind::ForeignKey:
                text += ", FOREIGN KEY " + names(c.columns) + " REFERENCES " +
                        Translator::quoteName(c.references);
                if (!c.referencesColumns.empty()) text += names(c.referencesColumns);
                break;
            case TableConstraint::Kind::Check:
                text += ", CHECK (" + constraintExpr(*c.check, st) + ")";
                break;
        }
    }
    return text + ")";
}

}  // namespace translator_internal

Program Translator::translate(std::string_view batch, SchemaSource& schema,
                              const Declared& declared) {
    // Parses the text and hands the tree to the overload below, so parse errors surface before any
    // translation.
    Batch tree = Parser::parse(batch);
    return translate(tree, schema, declared);
}

Program Translator::translate(const Batch& batch, SchemaSource& schema, const Declared& declared) {
    // Each call uses a fresh Printer over the given schema; names in declared are handed to it
    // before any statement is printed.
    translator_internal::Printer printer(schema);
    for (const auto& [name, type] : declared) printer.declare(name, type);
    return printer.run(batch);
}

}  // namespace server
