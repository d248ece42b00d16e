/*
 * Puts an in-process engine behind the Backend interface, so the rest of the program sends the
 * same statements as on ODBC. Each batch first gets EXEC placeholders and is traced, then runs,
 * and engine errors are rethrown as db::Error with the SQLSTATE an ODBC driver would give.
 * Transactions are counted by TransactionNesting. After any failure inside an open transaction,
 * @@TRANCOUNT is asked; a zero or an unreadable answer marks the transaction ended, so every
 * further call throws until rollback. Inserts are followed by SCOPE_IDENTITY in the same batch to
 * learn the new key.
 */
#include "db/embedded/EmbeddedBackend.h"

#include <vector>

#include "db/Error.h"
#include "db/ExecPlaceholders.h"

namespace db {

namespace {

// The SQLSTATE an ODBC driver reports beside SQL Server's error number.
std::string sqlStateFor(int number, const std::string& text) {
    // Numbers not listed fall back to 42000; number 0 is split by its message prefix into a
    // time-out (HYT00) or a cancel (HY008).
    switch (number) {
        case 208:
            return "42S02";
        case 207:
            return "42S22";
        case 515:
        case 547:
        case 2601:
        case 2627:
            return "23000";
        case 8134:
            return "22012";
        case 245:
        case 241:
        case 8114:
            return "22018";
        case 18456:
            return "28000";
        case 1222:
            return "HYT00";
        case 0:  // the engine's own time-out, or a cancel
            return text.rfind("Query timeout", 0) == 0 ? "HYT00" : "HY008";
        case 3902:
        case 3903:
            return "25000";
        default:
            return "42000";
    }
}

// The engine's errors already carry SQL Server's wording and number; they only change type.
template <typename Call>
auto translated(Call call) {
    try {
        return call();
    } catch (const server::Error& e) {
        // The engine's text and number are kept; only the exception type and the derived SQLSTATE
        // change.
        throw Error(e.what(), e.number(), sqlStateFor(e.number(), e.what()));
    }
}

}  // namespace

EmbeddedBackend::EmbeddedBackend(const std::string& path, const std::string& login,
                                 const std::string& password)
    : engine_(translated([&] { return server::Engine::open(path, login, password); })) {}

BatchResult EmbeddedBackend::execute(std::string_view batch, std::span<const Value> params,
                                     int timeoutSeconds) {
    // This check comes before tracing, so nothing is sent or traced once the server has ended the
    // transaction.
    nesting_.throwIfEnded();
    const std::string text = withExecPlaceholders(batch, params.size());
    traceBatch(text, params);
    try {
        return translated([&] { return engine_->execute(text, params, timeoutSeconds); });
    } catch (const Error&) {
        checkTransactionAfterFailure();
        throw;
    }
}

void EmbeddedBackend::checkTransactionAfterFailure() {
    if (!nesting_.active()) return;
    try {
        // The engine is called directly, so this probe is neither traced nor able to recurse into
        // another failure check; any error from the probe also counts as ended.
        BatchResult r = engine_->execute("SELECT @@TRANCOUNT", {}, 0);
        if (r.resultSets.empty() || r.resultSets[0].rows.empty() ||
            toInteger(r.resultSets[0].rows[0][0]) == 0)
            nesting_.serverEnded();
    } catch (const server::Error&) {
        nesting_.serverEnded();
    }
}

BatchResult EmbeddedBackend::callProcedure(std::string_view name, std::span<Argument> args,
                                           int timeoutSeconds) {
    nesting_.throwIfEnded();
    traceCall(name, args);
    try {
        return translated([&] { return engine_->callProcedure(name, args, timeoutSeconds); });
    } catch (const Error&) {
        checkTransactionAfterFailure();
        throw;
    }
}

// Only the outermost unit reaches the engine, as on the ODBC backend, so both send the
// same statements.
void EmbeddedBackend::beginTransaction() {
    if (!nesting_.begin()) return;
    try {
        execute("BEGIN TRANSACTION", {}, 0);
    } catch (...) {
        // If BEGIN fails, the counter is reset so it does not stay at depth 1 for a transaction
        // the server never opened.
        nesting_.rollback();
        throw;
    }
}

void EmbeddedBackend::commit() {
    if (!nesting_.commit()) return;
    try {
        execute("COMMIT TRANSACTION", {}, 0);
    } catch (...) {
        // Depth 1 makes a later rollback send ROLLBACK, unless the check that follows finds the
        // server already ended the transaction.
        nesting_.commitFailed();
        checkTransactionAfterFailure();
        throw;
    }
}

void EmbeddedBackend::rollback() {
    // A rollback at any depth clears the count; ROLLBACK is sent only while the server is still
    // thought to hold the transaction.
    if (nesting_.rollback()) execute("ROLLBACK TRANSACTION", {}, 0);
}

std::int64_t EmbeddedBackend::executeCounted(std::string_view statement,
                                             std::span<const Value> params, int timeoutSeconds) {
    // The engine counts every write whatever SET NOCOUNT says.
    return execute(statement, params, timeoutSeconds).rowsAffected;
}

std::int64_t EmbeddedBackend::executeInsert(std::string_view insert, std::span<const Value> params,
                                            int timeoutSeconds) {
    std::string batch(insert);
    batch += "\nSELECT SCOPE_IDENTITY()";
    BatchResult r = execute(batch, params, timeoutSeconds);
    // The key is read from the first row and column of the last result set; a missing or null
    // answer is reported as an error rather than returned as a key.
    if (r.resultSets.empty() || r.resultSets.back().rows.empty() ||
        isNull(r.resultSets.back().rows[0][0]))
        throw Error("The server did not report the key of the new row");
    return toInteger(r.resultSets.back().rows[0][0]);
}

std::unique_ptr<Backend> openEmbeddedBackend(const std::string& path, const std::string& login,
                                             const std::string& password) {
    return std::make_unique<EmbeddedBackend>(path, login, password);
}

}  // namespace db
