/*
 * Registers two procedures in the server's global registry for tests: sample_divide does integer
 * division with two OUTPUT parameters and a return status, and sample_busy runs a recursive SQLite
 * count whose length grows with @rows. registerSampleProcedures builds each ProcedureDef's
 * parameter list with one shared helper, sets the body to the matching function, and moves both
 * definitions into server::globalRegistry(). Each body reads its arguments from the
 * ProcedureContext by parameter name and hands its results back through it.
 */
#include "SampleProcedures.h"

#include <sqlite3.h>

#include <string>

#include "Engine.h"
#include "Registry.h"

namespace qor28tools {

namespace {

using server::ProcedureContext;
using values::Type;
using values::Value;

// Any non-integer or NULL argument, or a zero divisor, sets both outputs to NULL and returns 1.
void divide(ProcedureContext& ctx) {
    const Value& dividend = ctx.arg("@dividend");
    const Value& divisor = ctx.arg("@divisor");
    if (!std::holds_alternative<std::int64_t>(dividend) ||
        !std::holds_alternative<std::int64_t>(divisor) || std::get<std::int64_t>(divisor) == 0) {
        ctx.setOutput("@quotient", Value{});
        ctx.setOutput("@remainder", Value{});
        ctx.setReturnValue(1);
        return;
    }
    // C++ division truncates toward zero: dividend -7 and divisor 2 give quotient -3 and remainder
    // -1.
    std::int64_t a = std::get<std::int64_t>(dividend), b = std::get<std::int64_t>(divisor);
    ctx.setOutput("@quotient", a / b);
    ctx.setOutput("@remainder", a % b);
    ctx.setReturnValue(0);
}

void busy(ProcedureContext& ctx) {
    const Value& rows = ctx.arg("@rows");
    // A non-integer @rows becomes 0; the CTE still yields its seed row, so any value below 1
    // counts 1, and @rows 5 counts 5.
    std::int64_t n = std::holds_alternative<std::int64_t>(rows) ? std::get<std::int64_t>(rows) : 0;
    sqlite3_stmt* stmt = nullptr;
    const char* sql =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?1) "
        "SELECT count(*) FROM c";
    if (sqlite3_prepare_v2(ctx.db(), sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw server::Error(sqlite3_errmsg(ctx.db()));
    sqlite3_bind_int64(stmt, 1, n);
    int rc = sqlite3_step(stmt);
    std::int64_t counted = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    // The error text is copied before finalizing, so the statement is released before the throw
    // and the message still describes the failed step.
    std::string error = rc == SQLITE_ROW ? "" : sqlite3_errmsg(ctx.db());
    sqlite3_finalize(stmt);
    if (!error.empty()) throw server::Error(error);
    values::ResultSet result;
    result.columns = {{"counted", Type::Integer, 0}};
    result.rows = {{counted}};
    ctx.addResultSet(std::move(result));
}

}  // namespace

void registerSampleProcedures() {
    // An integer parameter: required, or an OUTPUT one that starts as NULL.
    auto integer = [](server::ProcedureDef& def, const char* name, bool output) {
        auto& p = def.parameters.emplace_back();
        p.name = name;
        p.type = Type::Integer;
        if (output) p.defaultValue = Value{};
        p.isOutput = output;
    };
    server::ProcedureDef divideDef;
    divideDef.name = "sample_divide";
    integer(divideDef, "@dividend", false);
    integer(divideDef, "@divisor", false);
    integer(divideDef, "@quotient", true);
    integer(divideDef, "@remainder", true);
    divideDef.body = divide;
    server::ProcedureDef busyDef;
    busyDef.name = "sample_busy";
    integer(busyDef, "@rows", false);
    busyDef.body = busy;
    server::Registry& registry = server::globalRegistry();
    registry.addProcedure(std::move(divideDef));
    registry.addProcedure(std::move(busyDef));
}

}  // namespace qor28tools
