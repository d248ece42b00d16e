// The parser's expressions, by precedence from OR down to the primaries (literals,
// names, CAST/CONVERT, date functions, calls, CASE), and type names.

#include "ParserInternal.h"

namespace server::parser_internal {

namespace {

// Maps each accepted datepart spelling, in upper case, to the canonical lower-case part name
// stored in the expression.
struct DatePartName {
    const char* alias;
    const char* part;
};
constexpr DatePartName datePartNames[] = {
    {"YEAR", "year"},
    {"YY", "year"},
    {"YYYY", "year"},
    {"QUARTER", "quarter"},
    {"QQ", "quarter"},
    {"Q", "quarter"},
    {"MONTH", "month"},
    {"MM", "month"},
    {"M", "month"},
    {"DAYOFYEAR", "dayofyear"},
    {"DY", "dayofyear"},
    {"Y", "dayofyear"},
    {"DAY", "day"},
    {"DD", "day"},
    {"D", "day"},
    {"WEEK", "week"},
    {"WK", "week"},
    {"WW", "week"},
    {"WEEKDAY", "weekday"},
    {"DW", "weekday"},
    {"HOUR", "hour"},
    {"HH", "hour"},
    {"MINUTE", "minute"},
    {"MI", "minute"},
    {"N", "minute"},
    {"SECOND", "second"},
    {"SS", "second"},
    {"S", "second"},
    {"MILLISECOND", "millisecond"},
    {"MS", "millisecond"},
};

}  // namespace

// Builds a bare node of the given kind. Callers fill in args, names, select or type afterwards.
ExprPtr ParserImpl::make(ExprKind kind, std::string text) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->text = std::move(text);
    return e;
}

// A binary node keeps the operator in text and exactly two arguments, left then right.
ExprPtr ParserImpl::binary(std::string op, ExprPtr a, ExprPtr b) {
    auto e = make(ExprKind::Binary, std::move(op));
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
}

// Every full expression passes through here, including ones nested in parentheses, calls, CASE and
// IN lists.
ExprPtr ParserImpl::parseExpr() {
    DepthGuard guard(*this);
    return parseOr();
}

// OR binds looser than AND, and both associate to the left. For example, "a OR b AND c" becomes
// OR(a, AND(b, c)).
ExprPtr ParserImpl::parseOr() {
    ExprPtr e = parseAnd();
    while (accept("OR")) e = binary("OR", std::move(e), parseAnd());
    return e;
}

ExprPtr ParserImpl::parseAnd() {
    ExprPtr e = parseNot();
    while (accept("AND")) e = binary("AND", std::move(e), parseNot());
    return e;
}

// Repeated NOT nests, so "NOT NOT x" gives two Unary nodes. This branch holds its own DepthGuard
// because its recursion does not pass through parseExpr.
ExprPtr ParserImpl::parseNot() {
    if (accept("NOT")) {
        DepthGuard guard(*this);
        auto e = make(ExprKind::Unary, "NOT");
        e->args.push_back(parseNot());
        return e;
    }
    return parsePredicate();
}

// The loop chains comparisons and predicates left to right. For example, "a = b = c" becomes ((a =
// b) = c).
ExprPtr ParserImpl::parsePredicate() {
    if (peek().is("EXISTS")) {
        advance();
        expectSymbol("(");
        auto e = make(ExprKind::Exists);
        e->select = parseSelect();
        expectSymbol(")");
        return e;
    }
    ExprPtr left = parseAdditive();
    while (true) {
        const Token& t = peek();
        // The negated forms are normalized: "!=" becomes "<>", "!<" becomes ">=" and "!>" becomes
        // "<=".
        if (t.kind == TokenKind::Symbol &&
            (t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" || t.text == ">" ||
             t.text == "<=" || t.text == ">=" || t.text == "!<" || t.text == "!>")) {
            std::string op = advance().text;
            if (op == "!=") op = "<>";
            if (op == "!<") op = ">=";
            if (op == "!>") op = "<=";
            left = binary(op, std::move(left), parseAdditive());
            continue;
        }
        // The position is saved so that a NOT which is not followed by BETWEEN, IN or LIKE can be
        // given back. "x NOT IS NULL" is rejected, while "x IS NOT NULL" takes its NOT inside the
        // IS branch.
        bool negated = false;
        std::size_t save = pos_;
        if (peek().is("NOT")) {
            advance();
            negated = true;
        }
        if (accept("IS")) {
            if (negated) fail();
            auto e = make(ExprKind::IsNull);
            e->negated = accept("NOT");
            expect("NULL");
            e->args.push_back(std::move(left));
            left = std::move(e);
            continue;
        }
        if (accept("BETWEEN")) {
            auto e = make(ExprKind::Between);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(parseAdditive());
            expect("AND");
            e->args.push_back(parseAdditive());
            left = std::move(e);
            continue;
        }
        if (accept("IN")) {
            expectSymbol("(");
            // A subquery after IN gives an InSelect node. Otherwise it is an InList node whose
            // first argument is the tested value and whose remaining arguments are the list items.
            if (peek().is("SELECT")) {
                auto e = make(ExprKind::InSelect);
                e->negated = negated;
                e->args.push_back(std::move(left));
                e->select = parseSelect();
                expectSymbol(")");
                left = std::move(e);
            } else {
                auto e = make(ExprKind::InList);
                e->negated = negated;
                e->args.push_back(std::move(left));
                do {
                    e->args.push_back(parseExpr());
                } while (acceptSymbol(","));
                expectSymbol(")");
                left = std::move(e);
            }
            continue;
        }
        if (accept("LIKE")) {
            auto e = make(ExprKind::Like);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(parseAdditive());
            if (accept("ESCAPE")) e->args.push_back(parseAdditive());
            left = std::move(e);
            continue;
        }
        // The position is restored to before any consumed NOT, so a following "NOT" is left for
        // the caller.
        pos_ = save;
        break;
    }
    return left;
}

// "+", "-" and the bitwise operators "&", "|" and "^" share one precedence level and associate to
// the left. For example, "1 - 2 + 3" becomes ((1 - 2) + 3).
ExprPtr ParserImpl::parseAdditive() {
    ExprPtr e = parseMultiplicative();
    while (true) {
        const Token& t = peek();
        if (t.kind == TokenKind::Symbol &&
            (t.text == "+" || t.text == "-" || t.text == "&" || t.text == "|" || t.text == "^")) {
            std::string op = advance().text;
            e = binary(op, std::move(e), parseMultiplicative());
        } else {
            break;
        }
    }
    return e;
}

// "*", "/" and "%" bind tighter than the additive operators.
ExprPtr ParserImpl::parseMultiplicative() {
    ExprPtr e = parseUnary();
    while (true) {
        const Token& t = peek();
        if (t.kind == TokenKind::Symbol && (t.text == "*" || t.text == "/" || t.text == "%")) {
            std::string op = advance().text;
            e = binary(op, std::move(e), parseUnary());
        } else {
            break;
        }
    }
    return e;
}

// Unary signs nest through self-recursion, which has its own DepthGuard.
ExprPtr ParserImpl::parseUnary() {
    const Token& t = peek();
    if (t.kind == TokenKind::Symbol && (t.text == "-" || t.text == "+" || t.text == "~")) {
        DepthGuard guard(*this);
        std::string op = advance().text;
        ExprPtr operand = parseUnary();
        // A minus is folded into an unparenthesized numeric literal, so "-5" becomes Integer "-5".
        // "-(5)" and "- -5" keep a Unary node, the second because the operand's text already
        // starts with "-".
        if (op == "-" && !operand->parenthesized &&
            (operand->kind == ExprKind::Integer || operand->kind == ExprKind::Decimal) &&
            operand->text[0] != '-') {
            operand->text = "-" + operand->text;
            return operand;
        }
        // A unary plus is dropped and its operand returned as is.
        if (op == "+") return operand;
        auto e = make(ExprKind::Unary, op);
        e->args.push_back(std::move(operand));
        return e;
    }
    return parsePrimary();
}

// The type name is upper-cased, and the two-word forms DOUBLE PRECISION and CHARACTER VARYING are
// reduced to DOUBLE and VARCHAR. A bare CHARACTER is in none of typeCategory's lists, so it is
// rejected below.
TypeName ParserImpl::parseType() {
    TypeName type;
    if (peek().kind != TokenKind::Word && peek().kind != TokenKind::QuotedName) fail();
    type.name = upper(advance().text);
    if (type.name == "DOUBLE" && peek().is("PRECISION")) advance();
    if (type.name == "CHARACTER" && peek().is("VARYING")) {
        advance();
        type.name = "VARCHAR";
    }
    // "(MAX)" sets length -1. "DECIMAL(10,2)" gives length 10 and scale 2. Only the first nine
    // digits are read, so the values fit in an int.
    if (acceptSymbol("(")) {
        if (accept("MAX")) {
            type.length = -1;
        } else {
            if (peek().kind != TokenKind::Integer) fail();
            type.length = std::stoi(advance().text.substr(0, 9));
            if (acceptSymbol(",")) {
                if (peek().kind != TokenKind::Integer) fail();
                type.scale = std::stoi(advance().text.substr(0, 9));
            }
        }
        expectSymbol(")");
    }
    // The name is checked only after any length has been read, so a type that typeCategory does
    // not know is reported even when its arguments are well formed.
    if (Parser::typeCategory(type.name) == 0)
        throw Error("Column, parameter, or variable #1: Cannot find data type " + type.name + ".",
                    2715, 16);
    return type;
}

// Only Word and QuotedName tokens can name a part. A string or number leaves word empty, so no
// alias matches and the call goes to fail(). An unknown word such as "fortnight" gets the datepart
// error.
std::string ParserImpl::parseDatePart() {
    const Token& t = peek();
    std::string word;
    if (t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName) word = upper(t.text);
    for (const auto& d : datePartNames) {
        if (word == d.alias) {
            advance();
            return d.part;
        }
    }
    if (t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName)
        throw Error("'" + t.text + "' is not a recognized datepart option.", 155, 15);
    fail();
}

// Literal, placeholder and variable tokens map directly to leaf nodes. Word and QuotedName tokens
// fall through to the keyword forms and then to the name parsing below.
ExprPtr ParserImpl::parsePrimary() {
    DepthGuard guard(*this);
    const Token& t = peek();
    switch (t.kind) {
        case TokenKind::Integer: {
            advance();
            return make(ExprKind::Integer, t.text);
        }
        case TokenKind::Decimal: {
            advance();
            return make(ExprKind::Decimal, t.text);
        }
        case TokenKind::String: {
            advance();
            return make(ExprKind::String, t.text);
        }
        // Placeholders are numbered in the order they are met across the batch, starting from 0.
        case TokenKind::Placeholder: {
            advance();
            auto e = make(ExprKind::Placeholder);
            e->index = placeholders_++;
            return e;
        }
        case TokenKind::Variable: {
            advance();
            return make(ExprKind::Variable, lower(t.text));
        }
        case TokenKind::Symbol:
            // "(SELECT ...)" gives a Subquery node. Any other parenthesized expression returns its
            // inner node, marked so that parseUnary does not fold a minus into it.
            if (t.text == "(") {
                advance();
                if (peek().is("SELECT")) {
                    auto e = make(ExprKind::Subquery);
                    e->select = parseSelect();
                    expectSymbol(")");
                    return e;
                }
                ExprPtr e = parseExpr();
                expectSymbol(")");
                e->parenthesized = true;
                return e;
            }
            fail();
        case TokenKind::End:
            fail();
        case TokenKind::Word:
        case TokenKind::QuotedName:
            break;
    }
    if (t.kind == TokenKind::Word) {
        if (t.is("NULL")) {
            advance();
            return make(ExprKind::Null);
        }
        if (t.is("CASE")) return parseCase();
        // CAST and CONVERT are recognized only when "(" follows. Because CONVERT is reserved, a
        // bare CONVERT later reaches fail().
        if (t.is("CAST") && peek(1).isSymbol("(")) {
            advance();
            advance();
            auto e = make(ExprKind::Cast);
            e->args.push_back(parseExpr());
            expect("AS");
            e->type = parseType();
            expectSymbol(")");
            return e;
        }
        // CONVERT gives a Cast node whose first argument is the value. An optional style is stored
        // as the second argument.
        if (t.is("CONVERT") && peek(1).isSymbol("(")) {
            advance();
            advance();
            auto e = make(ExprKind::Cast);
            e->type = parseType();
            expectSymbol(",");
            e->args.push_back(parseExpr());
            if (acceptSymbol(",")) e->args.push_back(parseExpr());
            expectSymbol(")");
            return e;
        }
        if ((t.is("DATEPART") || t.is("DATEADD") || t.is("DATEDIFF") || t.is("DATENAME")) &&
            peek(1).isSymbol("(")) {
            std::string fn = upper(t.text);
            advance();
            advance();
            auto e = make(ExprKind::DatePart, parseDatePart());
            e->names.push_back(fn);
            while (acceptSymbol(",")) e->args.push_back(parseExpr());
            expectSymbol(")");
            // DATEPART and DATENAME take one argument after the part, while DATEADD and DATEDIFF
            // take two. The message counts the part too, so "DATEADD(day, 1)" reports that 3
            // arguments are required.
            std::size_t want = fn == "DATEPART" || fn == "DATENAME" ? 1 : 2;
            if (e->args.size() != want)
                throw Error("The " + lower(fn) + " function requires " + std::to_string(want + 1) +
                                " argument(s).",
                            174, 15);
            return e;
        }
        // LEFT and RIGHT are reserved but are let through here, so that they can be called as
        // functions.
        if (isReserved(t) && !t.is("LEFT") && !t.is("RIGHT")) fail();
    }
    // a name: column, qualified column, t.*, or a function call
    std::vector<std::string> names;
    names.push_back(advance().text);
    // A call is recognized only for a single unquoted word followed by "(", so "[f](x)" is not
    // parsed as a call.
    if (peek().isSymbol("(") && names.size() == 1 && t.kind == TokenKind::Word)
        return parseFunction(upper(names[0]));
    // "t.*" gives a Star node carrying its qualifiers. An empty part from ".." is kept, so "db..t"
    // has three names.
    while (peek().isSymbol(".")) {
        advance();
        if (peek().isSymbol("*")) {
            advance();
            auto e = make(ExprKind::Star);
            e->names = std::move(names);
            return e;
        }
        if (peek().isSymbol(".")) {
            names.push_back("");
            continue;
        }
        if (!isName(peek())) fail();
        names.push_back(advance().text);
    }
    // At most four name parts are accepted. For example, "a.b.c.d.e" goes to fail().
    if (names.size() > 4) fail();
    auto e = make(ExprKind::Column);
    e->names = std::move(names);
    return e;
}

// "f()" gives no arguments, "COUNT(*)" sets star, and DISTINCT sets distinct, while ALL is
// accepted and dropped.
ExprPtr ParserImpl::parseFunction(std::string name) {
    expectSymbol("(");
    auto e = make(ExprKind::Function, std::move(name));
    if (acceptSymbol(")")) return e;
    if (peek().isSymbol("*")) {
        advance();
        e->star = true;
        expectSymbol(")");
        return e;
    }
    if (accept("DISTINCT"))
        e->distinct = true;
    else
        accept("ALL");
    do {
        e->args.push_back(parseExpr());
    } while (acceptSymbol(","));
    expectSymbol(")");
    return e;
}

// Arguments are laid out as the optional operand, then WHEN and THEN pairs, then the optional
// ELSE. For example, "CASE x WHEN 1 THEN 'a' ELSE 'b' END" gives args x, 1, 'a', 'b' with
// hasOperand and hasElse set.
ExprPtr ParserImpl::parseCase() {
    advance();
    auto e = make(ExprKind::Case);
    if (!peek().is("WHEN")) {
        e->hasOperand = true;
        e->args.push_back(parseExpr());
    }
    // At least one WHEN is required, so "CASE x END" goes to fail().
    if (!peek().is("WHEN")) fail();
    while (accept("WHEN")) {
        e->args.push_back(parseExpr());
        expect("THEN");
        e->args.push_back(parseExpr());
    }
    if (accept("ELSE")) {
        e->hasElse = true;
        e->args.push_back(parseExpr());
    }
    expect("END");
    return e;
}

}  // namespace server::parser_internal
