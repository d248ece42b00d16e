// The parser's SELECT: compound selects and ORDER BY, select cores with TOP and the
// select list, and the FROM clause's tables, derived tables, functions and joins.

#include "server/ParserInternal.h"

namespace server::parser_internal {

// Reads one core, then any run of UNION [ALL], EXCEPT or INTERSECT, each followed by another core,
// so setOps always has one entry fewer than cores. For example, SELECT a UNION ALL SELECT b EXCEPT
// SELECT c gives three cores and setOps ["UNION ALL", "EXCEPT"]. ORDER BY is read after the whole
// compound, so it belongs to all of it.
SelectPtr ParserImpl::readSelect() {
    DepthGuard guard(*this);
    auto sel = std::make_unique<Select>();
    sel->cores.push_back(parseCore());
    while (true) {
        if (peek().is("UNION")) {
            advance();
            sel->setOps.push_back(accept("ALL") ? "UNION ALL" : "UNION");
        } else if (peek().is("EXCEPT")) {
            advance();
            sel->setOps.push_back("EXCEPT");
        } else if (peek().is("INTERSECT")) {
            advance();
            sel->setOps.push_back("INTERSECT");
        } else {
            break;
        }
        sel->cores.push_back(parseCore());
    }
    if (accept("ORDER")) {
        expect("BY");
        do {
            OrderItem item;
            item.expr = parseExpr();
            // ASC is read only when DESC is absent, and leaves descending false.
            if (accept("DESC"))
                item.descending = true;
            else
                accept("ASC");
            sel->orderBy.push_back(std::move(item));
        } while (acceptSymbol(","));
    }
    return sel;
}

SelectCore ParserImpl::parseCore() {
    SelectCore core;
    // A core that opens with a bracket holds a whole nested select, read through parseSelect so
    // that remembered failures apply. Nothing else may follow it inside this core.
    if (peek().isSymbol("(")) {
        advance();
        core.parenthesized = parseSelect();
        expectSymbol(")");
        return core;
    }
    expect("SELECT");
    if (accept("DISTINCT"))
        core.distinct = true;
    else
        accept("ALL");
    if (accept("TOP")) {
        // Without brackets only a primary is read, so in TOP 5 * the 5 ends TOP and the * starts
        // the select list.
        if (acceptSymbol("(")) {
            core.top = parseExpr();
            expectSymbol(")");
        } else {
            core.top = parsePrimary();
        }
        if (accept("PERCENT")) core.topPercent = true;
        if (accept("WITH")) expect("TIES");
    }
    do {
        core.items.push_back(parseSelectItem());
    } while (acceptSymbol(","));
    if (accept("FROM")) {
        do {
            core.from.push_back(parseTableSource());
        } while (acceptSymbol(","));
    }
    if (accept("WHERE")) core.where = parseExpr();
    if (accept("GROUP")) {
        expect("BY");
        do {
            core.groupBy.push_back(parseExpr());
        } while (acceptSymbol(","));
    }
    if (accept("HAVING")) core.having = parseExpr();
    return core;
}

bool ParserImpl::isAssignOp(const Token& t) {
    return t.kind == TokenKind::Symbol &&
           (t.text == "=" || t.text == "+=" || t.text == "-=" || t.text == "*=" || t.text == "/=");
}

SelectItem ParserImpl::parseSelectItem() {
    SelectItem item;
    const Token& t = peek();
    // SELECT @v += expr: the variable is stored lower case, and the operator is kept as written.
    if (t.kind == TokenKind::Variable && isAssignOp(peek(1))) {
        item.assignTo = lower(advance().text);
        item.assignOp = advance().text;
        item.expr = parseExpr();
        return item;
    }
    // Checked before reading an expression, so that in total = a + b the name or string becomes
    // the alias rather than the start of the expression.
    if ((isName(t) || t.kind == TokenKind::String) && peek(1).isSymbol("=")) {
        item.alias = advance().text;
        advance();
        item.expr = parseExpr();
        return item;
    }
    if (t.isSymbol("*")) {
        advance();
        item.expr = std::make_unique<Expr>();
        item.expr->kind = ExprKind::Star;
        return item;
    }
    item.expr = parseExpr();
    // After AS a name or string is required. Without AS, any name or string that follows is also
    // an alias; reserved words are never names, so in SELECT a FROM t the FROM is left alone.
    if (accept("AS")) {
        if (peek().kind == TokenKind::String || isName(peek()))
            item.alias = advance().text;
        else
            fail();
    } else if (isName(peek()) || peek().kind == TokenKind::String) {
        item.alias = advance().text;
    }
    return item;
}

// Joins build up to the left: a JOIN b ON x LEFT JOIN c ON y gives Join(Join(a, b), c). The guard
// counts this level because a bracketed join comes back here through parseTablePrimary.
TableRefPtr ParserImpl::parseTableSource() {
    DepthGuard guard(*this);
    TableRefPtr left = parseTablePrimary();
    while (true) {
        std::string type;
        // Each join keyword is consumed only when lookahead shows JOIN after it; otherwise the
        // word is left for the caller.
        if (peek().is("JOIN")) {
            type = "INNER";
        } else if (peek().is("INNER") && peek(1).is("JOIN")) {
            advance();
            type = "INNER";
        } else if ((peek().is("LEFT") || peek().is("RIGHT") || peek().is("FULL")) &&
                   (peek(1).is("JOIN") || (peek(1).is("OUTER") && peek(2).is("JOIN")))) {
            type = upper(advance().text);
            accept("OUTER");
        } else if (peek().is("CROSS") && peek(1).is("JOIN")) {
            advance();
            type = "CROSS";
        } else {
            break;
        }
        expect("JOIN");
        auto join = std::make_unique<TableRef>();
        join->kind = TableRef::Kind::Join;
        join->joinType = type;
        join->left = std::move(left);
        join->right = parseTablePrimary();
        // Only CROSS joins go without ON.
        if (type != "CROSS") {
            expect("ON");
            join->on = parseExpr();
        }
        left = std::move(join);
    }
    return left;
}

TableRefPtr ParserImpl::parseTablePrimary() {
    auto ref = std::make_unique<TableRef>();
    if (peek().isSymbol("(")) {
        advance();
        if (peek().is("SELECT") || peek().isSymbol("(")) {
            // a derived table, possibly a parenthesized compound
            const std::size_t save = pos_;
            const int placeholders = placeholders_;
            // Two opening brackets could start either a derived table whose select begins with a
            // bracket or a bracketed join. Raising trials_ makes parseSelect remember the selects
            // that fail.
            if (peek().isSymbol("(")) {
                // could be a nested join in parentheses: try a select first, unless it is
                // known to fail (the selects that fail during a trial are remembered, so
                // reading the join after a failed trial does not read them again)
                bool isSelect = !knownToFail();
                if (isSelect) {
                    ++trials_;
                    try {
                        ref->kind = TableRef::Kind::Subquery;
                        ref->select = parseSelect();
                        --trials_;
                    } catch (const Error&) {
                        --trials_;
                        pos_ = save;
                        placeholders_ = placeholders;  // the trial's ? marks are read again
                        isSelect = false;
                    }
                }
                if (!isSelect) {
                    // Read again from the saved position as a bracketed join.
                    TableRefPtr inner = parseTableSource();
                    expectSymbol(")");
                    return inner;
                }
            } else {
                ref->kind = TableRef::Kind::Subquery;
                ref->select = parseSelect();
            }
            expectSymbol(")");
        } else {
            TableRefPtr inner = parseTableSource();
            expectSymbol(")");
            return inner;
        }
    } else {
        // Not a bracket: an object name, which becomes a table function when a bracket follows.
        // The argument list may be empty.
        parseObjectName(ref->name, ref->written);
        if (acceptSymbol("(")) {
            ref->kind = TableRef::Kind::Function;
            if (!peek().isSymbol(")")) {
                do {
                    ref->args.push_back(parseExpr());
                } while (acceptSymbol(","));
            }
            expectSymbol(")");
        }
    }
    if (accept("AS"))
        ref->alias = expectName();
    else if (isName(peek()))
        ref->alias = advance().text;
    // A derived table must have an alias. For example, FROM (SELECT 1) WHERE ... fails at WHERE.
    if (ref->kind == TableRef::Kind::Subquery && ref->alias.empty()) fail();
    if (peek().is("WITH") && peek(1).isSymbol("(")) {
        // table hints such as WITH (NOLOCK) mean nothing on a single-file server
        advance();
        advance();
        // Every token up to the first closing bracket is skipped; reaching End before one is a
        // syntax error.
        while (!peek().isSymbol(")")) {
            if (peek().kind == TokenKind::End) fail();
            advance();
        }
        advance();
    }
    return ref;
}

}  // namespace server::parser_internal
