#include "db/odbc/OdbcBackend.h"

#include <algorithm>
#include <vector>

#include "db/Error.h"
#include "db/odbc/OdbcApi.h"
#include "db/odbc/OdbcConnectionString.h"
#include "db/odbc/OdbcDiagnostics.h"
#include "db/odbc/OdbcStatement.h"

namespace db {

namespace {

SQLHENV envOf(void* h) {
    return static_cast<SQLHENV>(h);
}
SQLHDBC dbcOf(void* h) {
    return static_cast<SQLHDBC>(h);
}

// The connection's handles while it is being opened, freed unless it succeeds.
struct Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ~Handles() {
        if (dbc != SQL_NULL_HDBC) static_cast<void>(SQLFreeHandle(SQL_HANDLE_DBC, dbc));
        if (env != SQL_NULL_HENV) static_cast<void>(SQLFreeHandle(SQL_HANDLE_ENV, env));
    }
};

}  // namespace

std::string stripDriverPrefixes(std::string message) {
    while (!message.empty() && message.front() == '[') {
        std::size_t end = message.find(']');
        if (end == std::string::npos) break;
        message.erase(0, end + 1);
    }
    std::size_t b = message.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : message.substr(b);
}

OdbcBackend::OdbcBackend(const std::string& odbcConnectionString) {
    Handles h;
    if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env))) {
        h.env = SQL_NULL_HENV;
        throw Error("The ODBC driver manager could not be initialised");
    }
    odbc::check(
        SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, h.env);
    odbc::check(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc), SQL_HANDLE_ENV, h.env);
    odbc::check(
        SQLSetConnectAttr(h.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0),
        SQL_HANDLE_DBC, h.dbc);
    // Wide: before the login the driver cannot know how narrow text is encoded (FreeTDS
    // reads it as Latin-1), so a Cyrillic login or password would arrive garbled.
    std::vector<SQLWCHAR> wide = odbc::toWide(odbcConnectionString);
    SQLWCHAR outText[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnectW(
        h.dbc, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size() - 1), outText,
        static_cast<SQLSMALLINT>(sizeof outText / sizeof outText[0]), &outLen, SQL_DRIVER_NOPROMPT);
    if (!odbc::succeeded(rc)) odbc::raise({}, odbc::diagnostics(SQL_HANDLE_DBC, h.dbc, true));
    SQLCHAR name[256] = {0};
    SQLSMALLINT len = 0;
    rc = SQLGetInfo(h.dbc, SQL_DBMS_NAME, name, static_cast<SQLSMALLINT>(sizeof name), &len);
    if (!odbc::succeeded(rc)) {
        std::vector<odbc::Message> why = odbc::diagnostics(SQL_HANDLE_DBC, h.dbc);
        static_cast<void>(SQLDisconnect(h.dbc));
        odbc::raise({}, std::move(why));
    }
    dbmsName_ = reinterpret_cast<const char*>(name);
    sqlite_ = dbmsName_.find("SQLite") != std::string::npos;
    env_ = h.env;
    dbc_ = h.dbc;
    h.env = SQL_NULL_HENV;
    h.dbc = SQL_NULL_HDBC;
}

OdbcBackend::~OdbcBackend() {
    try {
        rollback();
    } catch (const Error&) {
        // Closing the connection ends the transaction on the server all the same.
    }
    // Nothing to report from here: the connection goes whatever the driver answers.
    static_cast<void>(SQLDisconnect(dbcOf(dbc_)));
    static_cast<void>(SQLFreeHandle(SQL_HANDLE_DBC, dbcOf(dbc_)));
    static_cast<void>(SQLFreeHandle(SQL_HANDLE_ENV, envOf(env_)));
}

BatchResult OdbcBackend::send(const std::string& wire, int timeoutSeconds) {
    if (lost_)
        throw Error("The connection to the server was lost; it must be opened again", 0, "08S01");
    try {
        odbc::Statement st(dbcOf(dbc_), timeoutSeconds, !sqlite_);
        return st.execute(wire);
    } catch (const Error& e) {
        rethrowFailure(e);
    }
}

void OdbcBackend::rethrowFailure(const Error& e) {
    if (!lost_) {
        // FreeTDS reports a connection reset under its feet as "Unknown error" (HY000)
        // and only the next call as a communication link failure: the driver's own view
        // of the connection decides.
        SQLUINTEGER dead = SQL_CD_FALSE;
        SQLRETURN rc = SQLGetConnectAttr(dbcOf(dbc_), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
        lost_ = e.sqlState().rfind("08", 0) == 0 || (odbc::succeeded(rc) && dead == SQL_CD_TRUE);
    }
    if (lost_ && !isConnectionFailure(e)) throw Error(e.what(), e.nativeError(), "08S01");
    throw;
}

void OdbcBackend::dropHeld() {
    beginHeld_ = false;
    held_.clear();
    heldTimeout_ = 0;
}

void OdbcBackend::sendHeld() {
    if (held_.empty() && !beginHeld_) return;
    std::string wire = beginHeld_ ? "BEGIN TRANSACTION" : "";
    for (const std::string& statement : held_) wire += (wire.empty() ? "" : "\n") + statement;
    int timeout = heldTimeout_;
    dropHeld();
    send(wire, timeout);
}

BatchResult OdbcBackend::run(std::string_view batch, std::span<const Value> params,
                             int timeoutSeconds, std::string_view appended) {
    nesting_.throwIfEnded();
    std::string text = withExecPlaceholders(batch, params.size());
    try {
        // Statements held back go first, on their own: their row counts must not be
        // taken for this statement's.
        if (!held_.empty()) sendHeld();
        odbc::Statement st(dbcOf(dbc_), timeoutSeconds, !sqlite_);
        // SQLite keeps date-times as text and compares them as text: they go in the form
        // it stores, or a row's old value would never match its own.
        const auto form = sqlite_ ? odbc::DateTimeForm::SqliteText : odbc::DateTimeForm::IsoText;
        for (std::size_t i = 0; i < params.size(); ++i)
            st.bind(static_cast<SQLUSMALLINT>(i + 1), params[i], false, Type::Text, form);
        traceBatch(text, params);
        // A BEGIN not yet sent travels in front: it answers nothing.
        std::string wire = (beginHeld_ ? "BEGIN TRANSACTION\n" : "") + text + std::string(appended);
        beginHeld_ = false;
        if (lost_)
            throw Error("The connection to the server was lost; it must be opened again", 0,
                        "08S01");
        // With parameters bound, SQLExecDirect is one sp_executesql request; a prepared
        // statement would cost an sp_prepexec and an sp_unprepare.
        try {
            return st.execute(wire);
        } catch (const Error& e) {
            rethrowFailure(e);
        }
    } catch (const Error&) {
        // The statement's handle is gone by now, so the connection is free to ask.
        checkTransactionAfterFailure();
        throw;
    }
}

void OdbcBackend::checkTransactionAfterFailure() {
    if (!nesting_.active() || sqlite_) return;
    dropHeld();
    if (lost_) {
        // The server rolls back whatever the lost connection held.
        nesting_.serverEnded();
        return;
    }
    try {
        odbc::Statement st(dbcOf(dbc_), 0, !sqlite_);
        BatchResult r = st.execute("SELECT @@TRANCOUNT");
        if (r.resultSets.empty() || r.resultSets[0].rows.empty() ||
            toInteger(r.resultSets[0].rows[0][0]) == 0)
            nesting_.serverEnded();
    } catch (const Error&) {
        // A server that cannot be asked has lost the connection, and the transaction
        // with it.
        nesting_.serverEnded();
    }
}

BatchResult OdbcBackend::execute(std::string_view batch, std::span<const Value> params,
                                 int timeoutSeconds) {
    return run(batch, params, timeoutSeconds);
}

std::int64_t OdbcBackend::executeCounted(std::string_view statement, std::span<const Value> params,
                                         int timeoutSeconds) {
    if (sqlite_) return run(statement, params, timeoutSeconds).rowsAffected;
    // The count comes as a row of the same request, which SET NOCOUNT ON does not hide;
    // the trace shows the statement alone, as every backend sends it.
    BatchResult r = run(statement, params, timeoutSeconds, "\nSELECT @@ROWCOUNT");
    if (r.resultSets.empty() || r.resultSets.back().rows.empty() ||
        isNull(r.resultSets.back().rows[0][0]))
        throw Error("The server did not report how many rows the statement changed");
    return toInteger(r.resultSets.back().rows[0][0]);
}

namespace {

// An argument that receives the procedure's return status instead of being passed, as
// the embedded engine takes it.
bool isReturnValue(const Argument& a) {
    return foldCase(a.name) == "@return_value";
}

}  // namespace

BatchResult OdbcBackend::callProcedure(std::string_view name, std::span<Argument> args,
                                       int timeoutSeconds) {
    nesting_.throwIfEnded();
    // ODBC's call escape takes the arguments by position; ";1" (the first procedure of a
    // numbered group) is what an unnumbered call means anyway.
    std::string proc(name);
    if (std::size_t semi = proc.find(';'); semi != std::string::npos) {
        if (proc.substr(semi) != ";1")
            throw Error("Numbered procedure '" + proc + "' cannot be called through ODBC");
        proc.erase(semi);
    }
    // An argument named @RETURN_VALUE is no parameter of the procedure: it receives the
    // return status, as on the embedded engine; the others go by position.
    std::vector<std::size_t> passed;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!isReturnValue(args[i])) passed.push_back(i);
    std::string call = "{? = call " + proc + "(";
    for (std::size_t i = 0; i < passed.size(); ++i) call += i ? ",?" : "?";
    call += ")}";
    try {
        // The call escape cannot carry other statements in front of it.
        sendHeld();
        if (lost_)
            throw Error("The connection to the server was lost; it must be opened again", 0,
                        "08S01");
        odbc::Statement st(dbcOf(dbc_), timeoutSeconds, !sqlite_);
        const auto form = sqlite_ ? odbc::DateTimeForm::SqliteText : odbc::DateTimeForm::IsoText;
        st.bind(1, Value(std::int64_t{0}), true, Type::Integer, form);
        for (std::size_t i = 0; i < passed.size(); ++i) {
            const Argument& a = args[passed[i]];
            st.bind(static_cast<SQLUSMALLINT>(i + 2), a.value, a.isOutput,
                    a.type == Type::Null ? Type::Text : a.type, form);
        }
        traceCall(name, args);
        // The call escape is sent as a remote procedure call by name: one request.
        BatchResult result;
        try {
            result = st.execute(call);
        } catch (const Error& e) {
            rethrowFailure(e);
        }
        // Output values arrive once every result has been read.
        Value status = st.outputValue(1);
        if (!isNull(status)) result.returnValue = toInteger(status);
        for (std::size_t i = 0; i < passed.size(); ++i)
            if (args[passed[i]].isOutput)
                args[passed[i]].value = st.outputValue(static_cast<SQLUSMALLINT>(i + 2));
        for (Argument& a : args)
            if (isReturnValue(a)) a.value = status;
        return result;
    } catch (const Error&) {
        checkTransactionAfterFailure();
        throw;
    }
}

void OdbcBackend::beginTransaction() {
    if (!nesting_.begin()) return;
    if (sqlite_) {
        try {
            run("BEGIN TRANSACTION", {}, 0);
        } catch (...) {
            nesting_.rollback();
            throw;
        }
        return;
    }
    // Sent with the unit's first request; a unit that sends nothing costs nothing.
    traceBatch("BEGIN TRANSACTION", {});
    beginHeld_ = true;
}

void OdbcBackend::commit() {
    if (!nesting_.commit()) return;
    if (sqlite_) {
        try {
            run("COMMIT TRANSACTION", {}, 0);
        } catch (...) {
            nesting_.commitFailed();
            checkTransactionAfterFailure();
            throw;
        }
        return;
    }
    traceBatch("COMMIT TRANSACTION", {});
    if (beginHeld_ && held_.empty()) {
        // Nothing reached the server inside the unit.
        beginHeld_ = false;
        return;
    }
    // The held statements and the COMMIT in one request; the COMMIT runs only when none
    // of them failed (SQL Server goes on after a failed statement, and without XACT_ABORT
    // the transaction stays open for the rollback that follows).
    std::string wire = beginHeld_ ? "BEGIN TRANSACTION\n" : "";
    if (held_.empty()) {
        wire += "COMMIT TRANSACTION";
    } else {
        wire += "DECLARE @qor28_failed INT\nSET @qor28_failed = 0\n";
        for (const std::string& statement : held_)
            wire += statement + "\nIF @@ERROR <> 0 SET @qor28_failed = 1\n";
        wire += "IF @qor28_failed = 0 COMMIT TRANSACTION";
    }
    int timeout = heldTimeout_;
    dropHeld();
    try {
        send(wire, timeout);
    } catch (...) {
        nesting_.commitFailed();
        checkTransactionAfterFailure();
        throw;
    }
}

void OdbcBackend::rollback() {
    bool wasHeld = beginHeld_;
    dropHeld();
    if (!nesting_.rollback()) return;
    if (sqlite_) {
        run("ROLLBACK TRANSACTION", {}, 0);
        return;
    }
    traceBatch("ROLLBACK TRANSACTION", {});
    // A unit whose BEGIN never left has nothing on the server to roll back.
    if (wasHeld || lost_) return;
    send("ROLLBACK TRANSACTION", 0);
}

void OdbcBackend::executeDeferred(std::string_view statement, int timeoutSeconds) {
    if (sqlite_ || !nesting_.active()) {
        run(statement, {}, timeoutSeconds);
        return;
    }
    nesting_.throwIfEnded();
    traceBatch(statement, {});
    held_.emplace_back(statement);
    heldTimeout_ = std::max(heldTimeout_, timeoutSeconds);
}

std::int64_t OdbcBackend::executeInsert(std::string_view insert, std::span<const Value> params,
                                        int timeoutSeconds) {
    if (sqlite_) {
        run(insert, params, timeoutSeconds);
        BatchResult r = run("SELECT last_insert_rowid()", {}, timeoutSeconds);
        return toInteger(r.resultSets.at(0).rows.at(0).at(0));
    }
    // SCOPE_IDENTITY only sees the INSERT when both are in one batch.
    std::string batch(insert);
    batch += "\nSELECT SCOPE_IDENTITY()";
    BatchResult r = run(batch, params, timeoutSeconds);
    if (r.resultSets.empty() || r.resultSets.back().rows.empty() ||
        isNull(r.resultSets.back().rows[0][0]))
        throw Error("The server did not report the key of the new row");
    return toInteger(r.resultSets.back().rows[0][0]);
}

std::unique_ptr<Backend> openOdbcBackend(const ConnectionString& oleDb) {
    return std::make_unique<OdbcBackend>(odbcConnectionString(oleDb));
}

}  // namespace db
