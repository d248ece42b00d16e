#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/Backend.h"
#include "db/ExecPlaceholders.h"
#include "db/TransactionNesting.h"

namespace db {

// An SQL Server (or any ODBC data source) reached through unixODBC or the Windows driver
// manager. The connection string goes wide, so a Cyrillic login, password or database
// name reaches the driver intact before it knows how to convert text; statements and
// their text go as UTF-8 through the narrow entry points: FreeTDS converts them with
// ClientCharset=UTF-8, SQLite keeps them as they are, and drivers without wide entry
// points (the SQLite one) would get wide text cut to bytes by the driver manager. On
// Windows the program runs with the UTF-8 code page for the same. A driver without wide
// entry points gets the connection string narrowed by the driver manager (unixODBC uses
// Latin-1), so for such a driver it must stay within that.
//
// Written for SQL Server 2016 and later through FreeTDS: each statement is one request
// (bound parameters travel with it, never prepared apart); a write's row count is asked
// for in the same request, since SET NOCOUNT ON may hide the server's; date-times travel
// as text the server converts to the column's type; transactions are the server's own
// BEGIN/COMMIT/ROLLBACK, counted here so only the outermost reaches the server, and
// after any failure inside one the server is asked whether it still holds it.
//
// Over a slow network each request costs a round trip, so a transaction's statements
// share them: the BEGIN travels in front of the unit's first statement, and statements
// whose answer nobody reads (history rows, executeDeferred) travel with the COMMIT,
// which then runs only if every one of them succeeded. The trace still shows every
// statement on its own, in the order the program gave them.
class OdbcBackend : public Backend {
  public:
    // Connects with a complete ODBC connection string ("DSN=...;UID=...;PWD=..." or
    // "DRIVER=...;Server=...").
    explicit OdbcBackend(const std::string& odbcConnectionString);
    ~OdbcBackend() override;
    OdbcBackend(const OdbcBackend&) = delete;
    OdbcBackend& operator=(const OdbcBackend&) = delete;

    BatchResult execute(std::string_view batch, std::span<const Value> params,
                        int timeoutSeconds) override;
    BatchResult callProcedure(std::string_view name, std::span<Argument> args,
                              int timeoutSeconds) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    std::int64_t executeInsert(std::string_view insert, std::span<const Value> params,
                               int timeoutSeconds) override;
    std::int64_t executeCounted(std::string_view statement, std::span<const Value> params,
                                int timeoutSeconds) override;
    void executeDeferred(std::string_view statement, int timeoutSeconds) override;
    bool connectionLost() const override { return lost_; }
    bool inTransaction() const override { return nesting_.active(); }

    // The DBMS name the driver reports ("Microsoft SQL Server", "SQLite").
    const std::string& dbmsName() const { return dbmsName_; }

  private:
    // Sends `batch` with `params` bound (and `appended`, the backend's own bookkeeping
    // query, after it); the trace shows `batch` as the caller gave it.
    BatchResult run(std::string_view batch, std::span<const Value> params, int timeoutSeconds,
                    std::string_view appended = {});
    // Sends `wire` as one request (nothing traced): the result, or the error with the
    // connection marked lost when the driver says the link is gone.
    BatchResult send(const std::string& wire, int timeoutSeconds);
    // Sends the statements held back so far (and a BEGIN not yet sent) on their own.
    void sendHeld();
    void dropHeld();
    // Called from the handler of a request's failure: marks the connection lost when the
    // driver says it is gone, and raises the failure (as a communication link failure
    // when the driver's own text did not say so).
    [[noreturn]] void rethrowFailure(const Error& e);
    // After a failure inside a transaction: did the server end it?
    void checkTransactionAfterFailure();

    void* env_ = nullptr;
    void* dbc_ = nullptr;
    std::string dbmsName_;
    TransactionNesting nesting_;
    bool sqlite_ = false;
    bool lost_ = false;
    // The outermost BEGIN, traced but not yet sent: it goes in front of the next request.
    bool beginHeld_ = false;
    // Statements traced but not yet sent, in order, each with the time-out it was given.
    std::vector<std::string> held_;
    int heldTimeout_ = 0;
};

// Strips the driver manager's and driver's "[vendor][driver][SQL Server]" prefixes from
// a diagnostic, leaving the server's own text.
std::string stripDriverPrefixes(std::string message);

}  // namespace db
