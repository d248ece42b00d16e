/*
 * Declares the Printer that turns a parsed Batch into a Program, and the helpers its source files
 * share. One Printer carries state through a run: declared variables' types, a stack of FROM
 * scopes that each select core pushes and pops, cur_ for the Sql that receives bound values, and
 * op_ for the Op that collects temp-table materializations. Two more fields switch it into fold
 * mode or into type-only analysis. SType, textSize and categoryOf carry inferred types between
 * typeOf and the printing functions.
 */
#pragma once

// What the printer's source files share: the Printer class, which walks the syntax tree
// of a batch, and the small helpers its parts use. Only the Translator*.cpp files see it.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Parser.h"
#include "Translator.h"
#include "values/TextFold.h"

namespace server::translator_internal {

using namespace ast;

// Table names, aliases and column keys pass through foldCase, so scope lookups compare folded
// forms rather than the text as written.
inline std::string lower(std::string_view s) {
    return foldCase(s);
}

// Inferred type of an expression; coreText reports size only when it is positive, and column stops
// orderBy and coreText from adding COLLATE tsql_ci.
struct SType {
    Type type = Type::Null;  // Null: not known before the values are seen
    int size = 0;
    bool column = false;  // a bare column reference: its collation comes from the schema
};

// The cast relies on Parser::typeCategory returning values that line up with Type's enumerators.
inline Type categoryOf(const TypeName& t) {
    return static_cast<Type>(Parser::typeCategory(t.name));
}

// For example VARCHAR(50) gives 50 and INT gives 0; a negative length also gives 0, and an omitted
// one gives -1 so the caller picks the default.
inline int textSize(const TypeName& t) {
    if (categoryOf(t) != Type::Text) return 0;
    if (t.length > 0) return t.length;
    if (t.length < 0) return 0;
    return -1;  // not given: CAST's 30, a column's 1
}

// One table source visible in a select core; known is false when its columns could not be listed,
// and then star expansion falls back to a single untyped hint.
struct ScopeEntry {
    std::string name;   // table name, lower case
    std::string alias;  // lower case, may be empty
    bool known = false;
    std::vector<ColumnInfo> columns;
};

// Names are compared exactly, so a name in any other case is not treated as an aggregate.
inline bool isAggregate(const std::string& fn) {
    return fn == "COUNT" || fn == "SUM" || fn == "AVG" || fn == "MIN" || fn == "MAX" ||
           fn == "COUNT_BIG" || fn == "STDEV" || fn == "VAR";
}

class Printer {
  public:
    explicit Printer(SchemaSource& schema) : schema_(schema) {}

    Program run(const Batch& batch);
    // A second declaration of the same name replaces the earlier type.
    void declare(const std::string& name, const TypeName& type) { variables_[name] = type; }

  private:
    SchemaSource& schema_;
    std::map<std::string, TypeName> variables_;
    // One vector per open select core, innermost last; tableRef appends to back(), so a scope must
    // be pushed before any FROM clause is printed.
    std::vector<std::vector<ScopeEntry>> scopes_;
    // bind dereferences this, so it must point at a live Sql whenever expressions are printed.
    Sql* cur_ = nullptr;
    // May be null; materializations produced by tableRef are then dropped.
    Op* op_ = nullptr;
    // Numbers the qor_tf_ temp tables; selectColumns restores it so analysis leaves no gaps.
    int tempCounter_ = 0;
    // fold mode: column references become row values
    const std::map<std::string, int>* rowColumns_ = nullptr;
    // A depth counter rather than a flag, since selectColumns can nest through derived tables.
    int analysing_ = 0;  // inside selectColumns: types only, no SQL
    // Keyed by node address, so entries stay meaningful only while the syntax tree they point into
    // is alive.
    std::map<const Select*, std::vector<ColumnInfo>> columnsMemo_;

    [[noreturn]] static void syntax(std::string_view near) {
        throw Error("Incorrect syntax near '" + std::string(near) + "'.", 102, 15);
    }

    // Placeholders are numbered from 1 in binding order within cur_, so the third binding of a Sql
    // prints as ?3 and a fresh Sql starts again at ?1.
    std::string bind(Binding b) {
        cur_->bindings.push_back(std::move(b));
        return "?" + std::to_string(cur_->bindings.size());
    }

    // ---- statements (Translator.cpp) --------------------------------------------------
    Op statement(const Statement& st);
    void requireVariable(const std::string& name);
    Sql scalar(const Expr& e);
    Sql compound(const std::string& var, const std::string& op, const Expr& e);
    void setOption(const Statement& st, Op& op);

    // ---- data changes (Translator.cpp) ------------------------------------------------
    std::string insert(const Statement& st);
    static const TableRef* findTarget(const TableRef& ref, const std::string& target);
    const TableRef* targetOf(const Statement& st);
    std::string rowFilter(const Statement& st);
    std::string update(const Statement& st);
    std::string remove(const Statement& st);
    void exec(const Statement& st, Op& op);
    std::string constraintExpr(const Expr& e, const Statement& st);
    std::string createTable(const Statement& st);

    // ---- SELECT (TranslatorSelect.cpp) ------------------------------------------------
    void selectStatement(const Statement& st, Op& op);
    static void collectColumns(const Expr& e, std::vector<const Expr*>& out);
    static bool mentions(const Expr& e, const std::set<std::string>& vars, bool& aggregate);
    static std::string columnKey(const Expr& e);
    void assignSelect(const Select& sel, Op& op);
    std::string select(const Select& sel, std::vector<ColumnHint>* hints);
    std::string orderBy(const Select& sel, bool compound);
    std::string fromClause(const SelectCore& core);
    std::string whereGroupHaving(const SelectCore& core);
    std::string coreText(const SelectCore& core, std::vector<ColumnHint>* hints,
                         const Select* owner);
    std::vector<ColumnInfo> selectColumns(const Select& sel);
    std::string tableRef(const TableRef& ref);

    // ---- types (TranslatorExpressions.cpp) --------------------------------------------
    SType variableType(const std::string& name);
    const ColumnInfo* resolve(const Expr& e);
    SType typeOf(const Expr& e);

    // ---- expressions (TranslatorExpressions.cpp) --------------------------------------
    static bool numeric(Type t);
    std::string arithmetic(const std::string& op, const std::string& a, SType ta,
                           const std::string& b, SType tb);
    std::string castTo(const std::string& value, const TypeName& type, int style, bool strict,
                       bool sourceIsDate = false);
    static TypeName typeNameOf(Type t, int size);
    std::string coerce(const Expr* e, const std::string& printed, const ColumnInfo* col);
    std::string comparison(const Expr& e);
    bool isDatetime2(const Expr& e) const;
    std::string expr(const Expr& e);
    std::string variable(const std::string& name);
    std::string column(const Expr& e);
    std::string args(const Expr& e, std::size_t from = 0);
    void arity(const Expr& e, std::size_t min, std::size_t max);
    std::string function(const Expr& e);
};

}  // namespace server::translator_internal
