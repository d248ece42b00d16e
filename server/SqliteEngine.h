#pragma once

// The embedded server's engine on one SQLite connection: login check, the translation
// cache, the executor of translated programs, procedures and the schema knowledge the
// printer asks for.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Engine.h"
#include "Program.h"
#include "Registry.h"
#include "SqlFunctions.h"
#include "Translator.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server {

class SqliteEngine final : public Engine, private SchemaSource {
  public:
    SqliteEngine(sqlite3* db, std::string login);
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    BatchResult execute(std::string_view batch, std::span<const Value> params = {},
                        int timeoutSeconds = 0) override;
    BatchResult callProcedure(std::string_view name, std::span<Argument> args,
                              int timeoutSeconds = 0) override;
    const std::string& login() const override { return session_.login; }
    Registry& registry() override { return registry_; }
    std::size_t cachedTranslations() const override { return cache_.size(); }
    BatchResult executeWithParameters(std::string_view batch, std::span<Parameter> params,
                                      int timeoutSeconds = 0) override;
    void interrupt() override;
    int transactionCount() const override { return explicitTransactions_; }
    SessionSettings& settings() override { return settings_; }

    // Opens the file with the server's settings (WAL, foreign keys, busy time-out).
    static sqlite3* openFile(const std::string& path, bool create);

    // Adds a server login to an open database, or sets the password of an existing one;
    // the database's own schema scripts use it for the logins they hand out.
    static void addLogin(sqlite3* db, const std::string& login, const std::string& password);

    // The cached translation of a batch (translated on first use); for the benchmarks.
    std::shared_ptr<const Program> translation(std::string_view batch) { return program(batch); }

    // Used by the procedure context.
    BatchResult runNested(std::string_view batch, std::span<const Value> params);
    void addProcedureResult(BatchResult& sink, ResultSet rows);
    void recordProcedureCount(std::int64_t rows);

    struct Variable {
        ast::TypeName type;
        Value value;
    };
    using Env = std::map<std::string, Variable>;

  private:
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Cache = std::unordered_map<std::string, std::shared_ptr<const Program>, StringHash,
                                     std::equal_to<>>;

    struct Frame {
        std::span<const Value> params;
        Env env;
        BatchResult* result = nullptr;
        bool returned = false;
    };

    // SchemaSource
    const TableInfo& table(std::string_view name) override;
    bool isView(std::string_view name) override;
    bool isTableFunction(std::string_view name) override;

    using Declared = Translator::Declared;
    std::shared_ptr<const Program> program(std::string_view batch, const Declared& declared = {});
    void runProgram(const Program& program, Frame& frame);
    // One request of the client: its time-out, cancel, the batch result it builds
    // (kept in an error as what came before it) and what an error does to a transaction.
    BatchResult request(int timeoutSeconds, const std::function<void(BatchResult&)>& run);
    // Notes a statement's outcome in the request's result; `owner` is the result its result
    // set went to (only the request's own result sets are referred to by index).
    void record(StatementResult::Kind kind, const BatchResult* owner, int resultSet,
                std::int64_t rows, std::optional<std::int64_t> status = std::nullopt);
    void addMessage(int number, int severity, int state, std::string text, int line);
    void runRaise(const Op& op, Frame& frame);
    void runOp(const Op& op, Frame& frame);
    void runOps(const std::vector<Op>& ops, Frame& frame);

    sqlite3_stmt* prepare(const std::string& sql, bool& cached);
    void release(sqlite3_stmt* stmt, bool cached);
    void bindAll(sqlite3_stmt* stmt, const Sql& sql, Frame& frame,
                 const std::vector<Value>* row = nullptr);
    Value scalar(const Sql& sql, Frame& frame, const std::vector<Value>* row = nullptr);
    ResultSet query(const Op& op, Frame& frame);
    std::int64_t change(const Op& op, Frame& frame);
    void exec(const std::string& sql);

    void materialize(const Op& op, Frame& frame, std::vector<std::string>& created);
    void dropTemps(const std::vector<std::string>& created);

    void beginWrite();
    void endWrite(bool ok);
    void runExec(const Op& op, Frame& frame);
    // Runs a procedure; its result sets go to `sink`, its return value and count too.
    void invoke(const ProcedureDef& def, std::string_view written, std::vector<Argument>& args,
                BatchResult& sink);

    void assign(Frame& frame, const std::string& name, const std::string& op, Value value);
    Value convertTo(const Value& v, const ast::TypeName& type);

    void saveViewColumns(const Op& op);
    void checkDeadline();
    [[noreturn]] void raise(int code);

    // Whether the objects of the process-wide registry belong to this database.
    bool globalObjectsApply() const;
    const ProcedureDef* findProcedure(std::string_view name, int number) const;
    const TableFunctionDef* findTable(std::string_view name, bool function) const;

    sqlite3* db_;
    Session session_;
    Registry registry_;
    Cache cache_;
    std::uint64_t cacheRegistryVersion_ = 0;
    mutable std::uint64_t globalCheckedVersion_ = ~std::uint64_t{0};
    mutable bool globalApply_ = false;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::unordered_map<std::string, bool> statementBusy_;
    std::map<std::string, TableInfo> schema_;
    int explicitTransactions_ = 0;
    int writeDepth_ = 0;
    int savepointCounter_ = 0;
    int nesting_ = 0;
    int tempCounter_ = 0;
    std::int64_t lastRowCount_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    bool hasDeadline_ = false;
    bool timedOut_ = false;
    SessionSettings settings_;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> running_{false};
    BatchResult* top_ = nullptr;  // the result of the request running now
    int procedureDepth_ = 0;
    int quiet_ = 0;          // inside a table function: its statements are not the batch's
    std::string procedure_;  // the procedure running now, for messages

    friend class ProcedureContextImpl;
};

}  // namespace server
