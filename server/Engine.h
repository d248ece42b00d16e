#pragma once

// The embedded database server: serves the QOR database from a local SQLite file and
// accepts the client's T-SQL statements. This header is the contract the dataset layer
// (db/embedded) is written against.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "values/Value.h"

namespace server {

// The server's code names the shared value vocabulary (Value, Type, DateTime, result
// sets, case folding, date texts) unqualified; code outside the server names it values::.
using namespace values;

class Registry;

// Every failure the server reports: the text is the server's own message
// ("Invalid column name 'x'.", "Login failed for user 'X'.") with SQL Server's number,
// severity and state for it, and what the batch produced before the failing statement,
// so a network front end can send those results ahead of the error.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& text, int number = 50000, int severity = 16, int state = 1)
        : std::runtime_error(text), number_(number), severity_(severity), state_(state) {}

    int number() const noexcept { return number_; }
    int severity() const noexcept { return severity_; }
    int state() const noexcept { return state_; }
    const std::string& procedure() const noexcept { return procedure_; }  // "" outside one
    int line() const noexcept { return line_ > 0 ? line_ : 1; }           // 1 when unknown
    bool hasLine() const noexcept { return line_ > 0; }
    std::shared_ptr<const BatchResult> partial() const noexcept { return partial_; }

    void setProcedure(std::string name) { procedure_ = std::move(name); }
    void setLine(int line) noexcept { line_ = line; }
    void setPartial(std::shared_ptr<const BatchResult> partial) { partial_ = std::move(partial); }

  private:
    int number_;
    int severity_;
    int state_;
    std::string procedure_;
    int line_ = 0;
    std::shared_ptr<const BatchResult> partial_;
};

// Thrown when interrupt() stopped the running request (a client's cancel); number 0.
class Cancelled : public Error {
  public:
    Cancelled() : Error("Operation cancelled by user.", 0, 0, 1) {}
};

// A named, typed parameter of a batch (a client's parameterised statement or procedure
// call): the batch names it ("@P1") as a declared variable.
struct Parameter {
    std::string name;  // "@P1"
    Value value;
    // as the client declared it, lower case: "int", "bigint", "nvarchar(12)",
    // "nvarchar(max)", "varchar(50)", "datetime", "datetime2(7)", "date", "float", "real",
    // "bit", "decimal(10,2)", "ntext", "smallint", "tinyint"
    std::string sqlType;
    int subMillisecond = 0;  // datetime2: the 100-ns steps beyond the millisecond, 0..9999
    bool isOutput = false;   // OUTPUT: gets its final value written back
};

// The session's settings that change how statements answer.
struct SessionSettings {
    bool noCount = false;          // SET NOCOUNT: statements report no row count
    bool xactAbort = false;        // SET XACT_ABORT: any error rolls back the transaction
    int compatibilityLevel = 130;  // 130+: a DATETIME compared with a DATETIME2 value is
                                   // converted exactly (.997 stored != .9970000)
};

class Engine {
  public:
    // Opens an existing database file and checks the login against the server logins
    // stored in it. Throws Error ("Login failed for user 'X'.") on refusal.
    static std::unique_ptr<Engine> open(const std::string& path, const std::string& login,
                                        const std::string& password);
    // Creates an empty database file whose one server login is the given one.
    static void create(const std::string& path, const std::string& login,
                       const std::string& password);

    virtual ~Engine() = default;

    // Runs a T-SQL batch. `?` placeholders (outside literals) bind `params` in order.
    // A time-out of 0 means none; an exceeded time-out raises Error.
    // A batch that is one EXEC without arguments and no `?` takes `params` as its
    // positional arguments (the dataset layer's "EXEC SP_GetActiveFEst" with parameters).
    virtual BatchResult execute(std::string_view batch, std::span<const Value> params = {},
                                int timeoutSeconds = 0) = 0;

    // Calls a stored procedure by name (`;1` numbers and qualifiers allowed), output
    // arguments updated in place. An argument named "@RETURN_VALUE" is not passed; it
    // receives the procedure's return value instead.
    virtual BatchResult callProcedure(std::string_view name, std::span<Argument> args,
                                      int timeoutSeconds = 0) = 0;

    // The login this engine was opened with.
    virtual const std::string& login() const = 0;

    // Procedures, table functions and views of this engine implemented in C++; the
    // objects of globalRegistry() (Registry.h) are seen as well.
    virtual Registry& registry() = 0;

    // Number of batch texts whose translation is cached (for tests and benchmarks).
    virtual std::size_t cachedTranslations() const = 0;

    // Runs a batch whose parameters are named and typed (`@P1` in the text, used as a
    // declared variable); OUTPUT parameters get their final values.
    virtual BatchResult executeWithParameters(std::string_view batch, std::span<Parameter> params,
                                              int timeoutSeconds = 0) = 0;

    // Thread-safe: the request running now (if any) stops with Cancelled as soon as
    // possible; its open statement's work is undone, an open transaction stays open.
    virtual void interrupt() = 0;

    // @@TRANCOUNT: 0 outside a transaction.
    virtual int transactionCount() const = 0;

    // Settings in force for the next batch; SET NOCOUNT / SET XACT_ABORT in a batch change
    // them.
    virtual SessionSettings& settings() = 0;
};

}  // namespace server
