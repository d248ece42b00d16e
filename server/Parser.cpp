// The parser's entry points, reserved words and object names, and its statements: control
// flow, INSERT, UPDATE, DELETE, EXEC, DECLARE, SET, CREATE and DROP.

#include "Parser.h"

#include <algorithm>
#include <array>

#include "Engine.h"
#include "ParserInternal.h"

namespace server {

using namespace ast;

namespace parser_internal {

// Words that end an expression or a name list: they can never be an implicit alias.
constexpr std::array reservedWords = {
    "ADD",     "ALL",        "ALTER",       "AND",       "ANY",       "AS",         "ASC",
    "BEGIN",   "BETWEEN",    "BREAK",       "BY",        "CASE",      "CHECK",      "COLLATE",
    "COMMIT",  "CONSTRAINT", "CONTINUE",    "CONVERT",   "CREATE",    "CROSS",      "CURRENT",
    "DECLARE", "DEFAULT",    "DELETE",      "DESC",      "DISTINCT",  "DROP",       "ELSE",
    "END",     "EXCEPT",     "EXEC",        "EXECUTE",   "EXISTS",    "FOR",        "FOREIGN",
    "FROM",    "FULL",       "GO",          "GOTO",      "GROUP",     "HAVING",     "IDENTITY",
    "IF",      "IN",         "INDEX",       "INNER",     "INSERT",    "INTERSECT",  "INTO",
    "IS",      "JOIN",       "KEY",         "LEFT",      "LIKE",      "NOT",        "NULL",
    "OF",      "OFF",        "ON",          "OPTION",    "OR",        "ORDER",      "OUTER",
    "PERCENT", "PRIMARY",    "PRINT",       "RAISERROR", "PROCEDURE", "REFERENCES", "RETURN",
    "RIGHT",   "ROLLBACK",   "SELECT",      "SET",       "SOME",      "TABLE",      "THEN",
    "TOP",     "TRAN",       "TRANSACTION", "TRUNCATE",  "UNION",     "UNIQUE",     "UPDATE",
    "USE",     "VALUES",     "VIEW",        "WHEN",      "WHERE",     "WHILE",      "WITH",
};

// Only Word tokens can be reserved, so a quoted name such as [SELECT] or "FROM" is never treated
// as a reserved word and can still be used as a name or alias.
bool isReserved(const Token& t) {
    if (t.kind != TokenKind::Word) return false;
    return std::any_of(reservedWords.begin(), reservedWords.end(),
                       [&](const char* w) { return t.is(w); });
}

// Empty statements are skipped, so ";;SELECT 1;;" yields one statement, and a batch of only
// semicolons yields none. Placeholders are numbered across the whole batch, so the count is copied
// only after every statement is parsed.
Batch ParserImpl::parseBatch() {
    Batch batch;
    while (true) {
        while (peek().isSymbol(";")) advance();
        if (peek().kind == TokenKind::End) break;
        batch.statements.push_back(parseStatement());
    }
    batch.placeholders = placeholders_;
    return batch;
}

// Tells where an optional trailing part ends when no semicolon separates statements, for example
// in RETURN, COMMIT TRAN and EXEC. END and ELSE are in the list so that a BEGIN block or an IF
// branch is not swallowed as an argument. The list includes THROW, which reservedWords does not.
bool ParserImpl::startsStatement(const Token& t) const {
    static constexpr std::array words = {
        "SELECT", "INSERT", "UPDATE", "DELETE", "EXEC",   "EXECUTE",   "DECLARE",
        "SET",    "CREATE", "DROP",   "BEGIN",  "COMMIT", "ROLLBACK",  "RETURN",
        "IF",     "PRINT",  "END",    "ELSE",   "WITH",   "RAISERROR", "THROW"};
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return t.is(w); });
}

// Object names: [catalog.][schema.]name; the catalog must be QOR, the schema dbo.
void ParserImpl::parseObjectName(std::string& name, std::string& written) {
    // Two dots in a row leave an empty part, so "QOR..t" gives the parts QOR, "" and t. An empty
    // schema passes the dbo check below.
    std::vector<std::string> parts;
    parts.push_back(expectName());
    while (peek().isSymbol(".")) {
        advance();
        if (peek().isSymbol(".")) {
            parts.push_back("");  // qor..x
            continue;
        }
        parts.push_back(expectName());
    }
    written.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) written += (i ? "." : "") + parts[i];
    // `written` is built before any check, so every error quotes the name as written with its
    // parts joined. For example, "a.b.c.d" has four parts and is rejected.
    if (parts.size() > 3) throw Error("Invalid object name '" + written + "'.", 208, 16);
    bool ok = true;
    if (parts.size() >= 2) {
        const std::string& schema = parts[parts.size() - 2];
        // The schema is always the part just before the name, so in both "dbo.t" and "qor.dbo.t"
        // it is "dbo". "sales.t" is rejected. The comparison ignores letter case.
        if (!schema.empty() && lower(schema) != "dbo") ok = false;
    }
    if (parts.size() == 3 && lower(parts[0]) != "qor") ok = false;
    if (!ok) throw Error("Invalid object name '" + written + "'.", 208, 16);
    // Only the last part is kept as the object name, for example "t" from "qor..t". Callers that
    // need the full text use `written`.
    name = parts.back();
}

// The statement's offset and line are taken from its first token before any of it is consumed.
// Which branch runs depends only on that first token. A token that matches no branch goes to
// fail().
StatementPtr ParserImpl::parseStatement() {
    DepthGuard guard(*this);
    auto st = std::make_unique<Statement>();
    st->offset = peek().offset;
    st->line = static_cast<int>(peek().line);
    const Token& t = peek();
    // A leading "(" is parsed as a query, so "(SELECT 1) UNION SELECT 2" starts a Select
    // statement.
    if (t.is("SELECT") || t.isSymbol("(")) {
        st->kind = Statement::Kind::Select;
        st->select = parseSelect();
    } else if (t.is("INSERT")) {
        parseInsert(*st);
    } else if (t.is("UPDATE")) {
        parseUpdate(*st);
    } else if (t.is("DELETE")) {
        parseDelete(*st);
    } else if (t.is("EXEC") || t.is("EXECUTE")) {
        parseExec(*st);
    } else if (t.is("DECLARE")) {
        parseDeclare(*st);
    } else if (t.is("SET")) {
        parseSet(*st);
    } else if (t.is("CREATE")) {
        parseCreate(*st);
    } else if (t.is("DROP")) {
        parseDrop(*st);
    } else if (t.is("BEGIN")) {
        advance();
        // With TRAN or TRANSACTION this is a transaction start, and one following name, if any, is
        // consumed and discarded. Otherwise it is a BEGIN ... END block, whose statements go into
        // body in order.
        if (accept("TRAN") || accept("TRANSACTION")) {
            st->kind = Statement::Kind::Begin;
            if (isName(peek())) advance();
        } else {
            st->kind = Statement::Kind::Block;
            while (!peek().is("END")) {
                // Running out of tokens before END goes to fail(), so an unclosed block cannot
                // loop forever.
                if (peek().kind == TokenKind::End) fail();
                if (acceptSymbol(";")) continue;
                st->body.push_back(parseStatement());
            }
            advance();
        }
    } else if (t.is("COMMIT") || t.is("ROLLBACK")) {
        st->kind = t.is("COMMIT") ? Statement::Kind::Commit : Statement::Kind::Rollback;
        advance();
        // A transaction name is consumed only after TRAN, TRANSACTION or WORK, and only if it does
        // not begin the next statement. Bare "COMMIT" followed by "SELECT" leaves the SELECT
        // alone.
        if (accept("TRAN") || accept("TRANSACTION") || accept("WORK")) {
            if (isName(peek()) && !startsStatement(peek())) advance();
        }
    } else if (t.is("RETURN")) {
        advance();
        st->kind = Statement::Kind::Return;
        // The return value is optional. It is read only when the next token is neither the end of
        // input, a ";" nor the start of a statement.
        if (peek().kind != TokenKind::End && !peek().isSymbol(";") && !startsStatement(peek()))
            st->value = parseExpr();
    } else if (t.is("PRINT")) {
        advance();
        st->kind = Statement::Kind::Print;
        st->value = parseExpr();
    } else if (t.is("RAISERROR")) {
        advance();
        st->kind = Statement::Kind::Raiserror;
        expectSymbol("(");
        do {
            st->raiseArgs.push_back(parseExpr());
        } while (acceptSymbol(","));
        expectSymbol(")");
        // RAISERROR needs at least three arguments. Its WITH options are read as names and then
        // dropped.
        if (st->raiseArgs.size() < 3) fail();
        if (accept("WITH")) do {
                expectName();
            } while (acceptSymbol(","));
    } else if (t.is("THROW")) {
        advance();
        st->kind = Statement::Kind::Raiserror;
        st->isThrow = true;
        // THROW takes either no arguments, which rethrows, or exactly three. It reuses the
        // Raiserror kind and is told apart by isThrow.
        if (peek().kind != TokenKind::End && !peek().isSymbol(";") && !startsStatement(peek())) {
            do {
                st->raiseArgs.push_back(parseExpr());
            } while (acceptSymbol(","));
            if (st->raiseArgs.size() != 3) fail();
        }
    } else if (t.is("IF")) {
        advance();
        st->kind = Statement::Kind::If;
        // body[0] holds the THEN branch and body[1], when present, the ELSE branch. Semicolons
        // between them are skipped, so "IF @a = 1 PRINT 1; ELSE PRINT 2" keeps its ELSE.
        st->condition = parseExpr();
        st->body.push_back(parseStatement());
        while (peek().isSymbol(";")) advance();
        if (accept("ELSE")) st->body.push_back(parseStatement());
    } else {
        fail();
    }
    return st;
}

void ParserImpl::parseInsert(Statement& st) {
    st.kind = Statement::Kind::Insert;
    advance();
    accept("INTO");
    parseObjectName(st.table, st.tableWritten);
    // A "(" followed by SELECT opens a parenthesized query, not a column list. "INSERT t (SELECT
    // ...)" therefore goes to the query branch below.
    if (peek().isSymbol("(") && !peek(1).is("SELECT")) {
        advance();
        do {
            st.columns.push_back(expectName());
        } while (acceptSymbol(","));
        expectSymbol(")");
    }
    if (accept("VALUES")) {
        do {
            expectSymbol("(");
            std::vector<ExprPtr> row;
            do {
                // A DEFAULT cell is stored as a null expression. For example, "VALUES (1,
                // DEFAULT)" gives a row of a literal and a nullptr.
                if (peek().is("DEFAULT")) {
                    advance();
                    row.push_back(nullptr);
                } else {
                    row.push_back(parseExpr());
                }
            } while (acceptSymbol(","));
            expectSymbol(")");
            st.rows.push_back(std::move(row));
        } while (acceptSymbol(","));
    } else if (peek().is("SELECT") || peek().isSymbol("(")) {
        st.select = parseSelect();
    } else if (accept("DEFAULT")) {
        expect("VALUES");
        st.defaultValues = true;
    } else {
        fail();
    }
}

// Only the parenthesized form "TOP (n)" is accepted. "TOP 5" leaves 5 to the next rule, which
// rejects it as an object name.
void ParserImpl::parseTop(Statement& st) {
    if (accept("TOP")) {
        expectSymbol("(");
        st.top = parseExpr();
        expectSymbol(")");
    }
}

void ParserImpl::parseUpdate(Statement& st) {
    st.kind = Statement::Kind::Update;
    advance();
    parseTop(st);
    parseObjectName(st.table, st.tableWritten);
    expect("SET");
    do {
        std::string column;
        // A variable target is lower-cased with its @, for example "@Total" becomes "@total". For
        // a dotted column, each new segment replaces the last, so "dbo.t.col" leaves "col".
        if (peek().kind == TokenKind::Variable) {
            column = lower(advance().text);
        } else {
            column = expectName();
            while (acceptSymbol(".")) column = expectName();  // t.col, dbo.t.col
        }
        const Token& op = peek();
        if (!isAssignOp(op)) fail();
        std::string opText = advance().text;
        ExprPtr value;
        // A compound assignment is expanded into a binary expression on the same column using the
        // operator's first character. For example, "c *= 2" becomes the column c multiplied by 2,
        // stored with "=" semantics.
        if (opText != "=") {
            auto col = make(ExprKind::Column);
            col->names.push_back(column);
            value = binary(opText.substr(0, 1), std::move(col), parseExpr());
        } else if (peek().is("DEFAULT")) {
            advance();
            value = nullptr;
        } else {
            value = parseExpr();
        }
        st.assignments.emplace_back(column, std::move(value));
    } while (acceptSymbol(","));
    if (accept("FROM")) {
        do {
            st.from.push_back(parseTableSource());
        } while (acceptSymbol(","));
    }
    if (accept("WHERE")) st.where = parseExpr();
}

void ParserImpl::parseDelete(Statement& st) {
    st.kind = Statement::Kind::Delete;
    advance();
    parseTop(st);
    // The first FROM is optional, as in "DELETE t WHERE ...". A second FROM lists the sources to
    // join against, as in "DELETE FROM t FROM t JOIN u ON ...".
    accept("FROM");
    parseObjectName(st.table, st.tableWritten);
    if (accept("FROM")) {
        do {
            st.from.push_back(parseTableSource());
        } while (acceptSymbol(","));
    }
    if (accept("WHERE")) st.where = parseExpr();
}

void ParserImpl::parseExec(Statement& st) {
    st.kind = Statement::Kind::Exec;
    advance();
    // "EXEC @r = p" stores the return variable lower-cased. The variable and the "=" are both
    // consumed before the procedure name.
    if (peek().kind == TokenKind::Variable && peek(1).isSymbol("=")) {
        st.returnVariable = lower(advance().text);
        advance();
    }
    parseObjectName(st.procedure, st.procedureWritten);
    if (peek().isSymbol(";") && peek(1).kind == TokenKind::Integer) {
        advance();
        // Only the first nine digits are read, so the number always fits in an int. For example,
        // "p;2" gives procedureNumber 2 and procedureWritten "p;2".
        st.procedureNumber = std::stoi(advance().text.substr(0, 9));
        st.procedureWritten += ";" + std::to_string(st.procedureNumber);
    }
    auto atArgEnd = [&] {
        const Token& t = peek();
        return t.kind == TokenKind::End || t.isSymbol(";") ||
               (t.kind == TokenKind::Word && startsStatement(t));
    };
    // An EXEC with no arguments stops here, including when the next statement follows without a
    // semicolon.
    if (atArgEnd()) return;
    do {
        ProcArg arg;
        if (peek().kind == TokenKind::Variable && peek(1).isSymbol("=")) {
            arg.name = lower(advance().text);
            advance();
        }
        // A DEFAULT argument leaves value empty. A bare non-reserved word that is not followed by
        // "(" or "." becomes a string, so "EXEC p abc" passes 'abc' while "EXEC p f(1)" parses a
        // call.
        if (peek().is("DEFAULT")) {
            advance();
        } else if (peek().kind == TokenKind::Word && !isReserved(peek()) &&
                   !peek(1).isSymbol("(") && !peek(1).isSymbol(".")) {
            // EXEC p abc: a bare word is a character string, as in SQL Server
            arg.value = make(ExprKind::String, advance().text);
        } else {
            arg.value = parseExpr();
        }
        // OUTPUT or OUT may follow any argument, named or positional.
        if (accept("OUTPUT") || accept("OUT")) arg.output = true;
        st.args.push_back(std::move(arg));
    } while (acceptSymbol(","));
}

// Each name is lower-cased with its @, and AS before the type is optional. For example, "DECLARE
// @A AS INT = 1, @b VARCHAR(10)" gives two declarations, and only the first has an initializer.
void ParserImpl::parseDeclare(Statement& st) {
    st.kind = Statement::Kind::Declare;
    advance();
    do {
        if (peek().kind != TokenKind::Variable) fail();
        Declaration d;
        d.name = lower(advance().text);
        accept("AS");
        d.type = parseType();
        if (acceptSymbol("=")) d.init = parseExpr();
        st.declarations.push_back(std::move(d));
    } while (acceptSymbol(","));
}

void ParserImpl::parseSet(Statement& st) {
    advance();
    if (peek().kind == TokenKind::Variable) {
        st.kind = Statement::Kind::SetVariable;
        st.variable = lower(advance().text);
        // The assignment operator is kept whole, such as "+=". Unlike UPDATE, it is not expanded
        // here.
        if (!isAssignOp(peek())) fail();
        st.assignOp = advance().text;
        st.value = parseExpr();
        return;
    }
    st.kind = Statement::Kind::SetOption;
    if (peek().kind != TokenKind::Word) fail();
    st.option = upper(advance().text);
    // The words after ISOLATION LEVEL are consumed and nothing is stored. The loop stops at a
    // statement keyword so the next statement survives.
    if (st.option == "TRANSACTION") {
        // SET TRANSACTION ISOLATION LEVEL ...: one writer at a time anyway
        expect("ISOLATION");
        expect("LEVEL");
        while (peek().kind == TokenKind::Word && !startsStatement(peek())) advance();
        return;
    }
    const Token& v = peek();
    // The option value is upper-cased whatever its kind, so "SET NOCOUNT on" gives option
    // "NOCOUNT" and value "ON", and a quoted value loses its quotes and its case.
    if (v.kind == TokenKind::Word || v.kind == TokenKind::Integer || v.kind == TokenKind::String ||
        v.kind == TokenKind::QuotedName) {
        st.optionValue = upper(advance().text);
    } else {
        fail();
    }
}

void ParserImpl::parseCreate(Statement& st) {
    advance();
    if (accept("TABLE")) {
        st.kind = Statement::Kind::CreateTable;
        parseObjectName(st.table, st.tableWritten);
        expectSymbol("(");
        do {
            // A constraint name is read and discarded. The item that follows is either a
            // table-level constraint or a column definition.
            if (peek().is("CONSTRAINT")) {
                advance();
                expectName();
            }
            // A table-level PRIMARY KEY is assigned to primaryKey, while UNIQUE, FOREIGN KEY and
            // CHECK are appended to constraints. Each branch moves on to the next comma-separated
            // item.
            if (accept("PRIMARY")) {
                expect("KEY");
                accept("CLUSTERED") || accept("NONCLUSTERED");
                st.primaryKey = parseNameList();
                continue;
            }
            if (accept("UNIQUE")) {
                accept("CLUSTERED") || accept("NONCLUSTERED");
                TableConstraint c;
                c.kind = TableConstraint::Kind::Unique;
                c.columns = parseNameList();
                st.constraints.push_back(std::move(c));
                continue;
            }
            if (accept("FOREIGN")) {
                expect("KEY");
                TableConstraint c;
                c.kind = TableConstraint::Kind::ForeignKey;
                c.columns = parseNameList();
                expect("REFERENCES");
                std::string written;
                parseObjectName(c.references, written);
                if (peek().isSymbol("(")) c.referencesColumns = parseNameList();
                st.constraints.push_back(std::move(c));
                continue;
            }
            if (accept("CHECK")) {
                TableConstraint c;
                c.kind = TableConstraint::Kind::Check;
                expectSymbol("(");
                c.check = parseExpr();
                expectSymbol(")");
                st.constraints.push_back(std::move(c));
                continue;
            }
            // Column options may appear in any order. The loop ends at the first word that is not
            // an option, which must then be "," or ")".
            ColumnDef col;
            col.name = expectName();
            col.type = parseType();
            while (true) {
                if (accept("IDENTITY")) {
                    col.identity = true;
                    // The IDENTITY seed and increment are skipped token by token up to ")" and not
                    // stored. Reaching the end of input first goes to fail().
                    if (acceptSymbol("(")) {
                        while (!peek().isSymbol(")")) {
                            if (peek().kind == TokenKind::End) fail();
                            advance();
                        }
                        advance();
                    }
                } else if (accept("NOT")) {
                    expect("NULL");
                    col.notNull = true;
                } else if (accept("NULL")) {
                } else if (accept("PRIMARY")) {
                    expect("KEY");
                    accept("CLUSTERED") || accept("NONCLUSTERED");
                    col.primaryKey = true;
                } else if (accept("UNIQUE")) {
                    col.unique = true;
                } else if (accept("DEFAULT")) {
                    // A default is read with parseUnary, so it is a literal, name, call or
                    // parenthesized expression. "DEFAULT (1 + 2)" is read whole, while "DEFAULT 1
                    // + 2" leaves "+" unread.
                    col.defaultValue = parseUnary();
                } else if (accept("CONSTRAINT")) {
                    expectName();
                } else if (accept("REFERENCES")) {
                    std::string written;
                    parseObjectName(col.references, written);
                    if (acceptSymbol("(")) {
                        col.referencesColumn = expectName();
                        expectSymbol(")");
                    }
                } else if (accept("CHECK")) {
                    expectSymbol("(");
                    col.check = parseExpr();
                    expectSymbol(")");
                } else if (accept("COLLATE")) {
                    expectName();
                } else {
                    break;
                }
            }
            st.columnDefs.push_back(std::move(col));
        } while (acceptSymbol(","));
        expectSymbol(")");
        return;
    }
    if (accept("VIEW")) {
        st.kind = Statement::Kind::CreateView;
        parseObjectName(st.table, st.tableWritten);
        expect("AS");
        st.select = parseSelect();
        return;
    }
    // UNIQUE and a clustering word are read before INDEX is known. Any other CREATE, such as
    // "CREATE PROCEDURE", reaches fail() below.
    bool unique = accept("UNIQUE");
    accept("CLUSTERED") || accept("NONCLUSTERED");
    if (accept("INDEX")) {
        st.kind = Statement::Kind::CreateIndex;
        st.unique = unique;
        st.indexName = expectName();
        expect("ON");
        parseObjectName(st.table, st.tableWritten);
        expectSymbol("(");
        do {
            st.columns.push_back(expectName());
            accept("ASC") || accept("DESC");
        } while (acceptSymbol(","));
        expectSymbol(")");
        return;
    }
    fail();
}

// ( name [ASC|DESC], ... )
std::vector<std::string> ParserImpl::parseNameList() {
    // The ASC and DESC markers are accepted and then dropped, so the list holds names only.
    std::vector<std::string> names;
    expectSymbol("(");
    do {
        names.push_back(expectName());
        accept("ASC") || accept("DESC");
    } while (acceptSymbol(","));
    expectSymbol(")");
    return names;
}

void ParserImpl::parseDrop(Statement& st) {
    advance();
    st.kind = Statement::Kind::Drop;
    if (accept("TABLE"))
        st.dropKind = "TABLE";
    else if (accept("VIEW"))
        st.dropKind = "VIEW";
    else if (accept("INDEX"))
        st.dropKind = "INDEX";
    else
        fail();
    // IF EXISTS is recognized only as that two-word pair, and only after the object kind.
    if (peek().is("IF") && peek(1).is("EXISTS")) {
        advance();
        advance();
        st.ifExists = true;
    }
    parseObjectName(st.table, st.tableWritten);
    // For "DROP INDEX ix ON t", table holds the index name "ix". The table after ON is checked as
    // an object name and then discarded.
    if (st.dropKind == "INDEX" && accept("ON")) {
        std::string table, written;
        parseObjectName(table, written);
    }
}

}  // namespace parser_internal

// Each call builds its own ParserImpl, so no parse state is shared between batches.
Batch Parser::parse(std::string_view text) {
    return parser_internal::ParserImpl(text).parseBatch();
}

// The comparison is exact, so the name must already be upper case, as parseType makes it. 0 means
// unknown. For example, "DEC" maps to Float, "SYSNAME" to Text, and "XML" to 0.
int Parser::typeCategory(const std::string& n) {
    static constexpr std::array ints = {"INT", "INTEGER", "BIGINT", "SMALLINT", "TINYINT", "BIT"};
    static constexpr std::array floats = {"FLOAT", "REAL",       "DECIMAL", "NUMERIC",
                                          "MONEY", "SMALLMONEY", "DOUBLE",  "DEC"};
    static constexpr std::array texts = {"CHAR", "VARCHAR", "NCHAR",   "NVARCHAR",
                                         "TEXT", "NTEXT",   "SYSNAME", "UNIQUEIDENTIFIER"};
    static constexpr std::array dates = {"DATETIME", "DATE", "SMALLDATETIME", "DATETIME2", "TIME"};
    auto in = [&](const auto& list) {
        return std::any_of(list.begin(), list.end(), [&](const char* w) { return n == w; });
    };
    if (in(ints)) return static_cast<int>(Type::Integer);
    if (in(floats)) return static_cast<int>(Type::Float);
    if (in(texts)) return static_cast<int>(Type::Text);
    if (in(dates)) return static_cast<int>(Type::DateTime);
    return 0;
}

}  // namespace server
