#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/SqlTrace.h"
#include "db/Values.h"

namespace db {

using ResultSet = values::ResultSet;
using BatchResult = values::BatchResult;
using Column = values::Column;
using Argument = values::Argument;

// What a connection needs from the database behind it: the embedded engine or an SQL
// Server reached by ODBC. Every failure is thrown as db::Error with the server's text.
class Backend {
  public:
    virtual ~Backend() = default;

    // Runs a batch; `?` placeholders bind `params` in order. 0 seconds: no time-out.
    virtual BatchResult execute(std::string_view batch, std::span<const Value> params,
                                int timeoutSeconds) = 0;
    // Calls a stored procedure; output arguments get their new values, the procedure's
    // RETURN value comes back in BatchResult::returnValue.
    virtual BatchResult callProcedure(std::string_view name, std::span<Argument> args,
                                      int timeoutSeconds) = 0;

    // One transaction at a time, for the dataset's write-back.
    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // Runs one INSERT and returns the key the server generated for the new row.
    virtual std::int64_t executeInsert(std::string_view insert, std::span<const Value> params,
                                       int timeoutSeconds) = 0;
    // Runs one UPDATE or DELETE and returns how many rows it touched, whatever the
    // session's SET NOCOUNT says (the write-back learns from it whether its row was
    // still there).
    virtual std::int64_t executeCounted(std::string_view statement, std::span<const Value> params,
                                        int timeoutSeconds) = 0;

    // Runs a statement without parameters whose only answer of interest is whether it
    // succeeded (a history row). Inside a transaction a backend may hold it back and send
    // it with the unit's next request, at the latest with the commit, so the statements
    // of one unit share round trips; its error is then raised by the call that sends it,
    // and a rollback drops it unsent. Outside a transaction it runs at once.
    virtual void executeDeferred(std::string_view statement, int timeoutSeconds) {
        execute(statement, {}, timeoutSeconds);
    }

    // True once the connection to the server is known to be gone (the network or the
    // server went away): nothing sent on it can succeed, and the program may open a new
    // one once no transaction of the old one is counted open.
    virtual bool connectionLost() const { return false; }
    // Whether a transaction is counted open on this backend.
    virtual bool inTransaction() const { return false; }

    // Where the backend writes each batch just before sending it (none by default).
    void setTrace(std::shared_ptr<const SqlTrace> trace) { trace_ = std::move(trace); }
    const SqlTrace* trace() const { return trace_.get(); }

  protected:
    void traceBatch(std::string_view text, std::span<const Value> params) const {
        if (trace_) trace_->batch(text, params);
    }
    void traceNote(std::string_view text) const {
        if (trace_) trace_->note(text);
    }
    // A procedure call, which no backend sends as text, is traced as the EXEC it stands
    // for, the same on every backend.
    void traceCall(std::string_view name, std::span<const Argument> args) const {
        if (!trace_) return;
        std::string text = "EXEC " + std::string(name);
        std::vector<Value> values;
        for (std::size_t i = 0; i < args.size(); ++i) {
            text += (i ? ", " : " ") + (args[i].name.empty() ? "" : args[i].name + " = ") + "?" +
                    (args[i].isOutput ? " OUTPUT" : "");
            values.push_back(args[i].value);
        }
        trace_->batch(text, values);
    }

  private:
    std::shared_ptr<const SqlTrace> trace_;
};

class ConnectionString;

// The backends, each behind its own factory so the connection knows none of them.
// Opens the embedded engine on a database file (db/embedded); throws Error when the
// program was built without it.
std::unique_ptr<Backend> openEmbeddedBackend(const std::string& path, const std::string& login,
                                             const std::string& password);
// Opens an SQL Server (or another ODBC data source) that an OLE DB connection string
// names (db/odbc).
std::unique_ptr<Backend> openOdbcBackend(const ConnectionString& oleDb);

}  // namespace db
