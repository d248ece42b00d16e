// Opening a database and its logins, the engine's life, what it knows of the schema and
// the cache of translated batches.

#include "SqliteEngine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "Sha256.h"
#include "SqliteEngineInternal.h"
#include "values/TextFold.h"

namespace server {

namespace {

// The table inside each database that holds its server logins: login text, salt and digest.
// Engine::create makes it, Engine::open reads it and addLogin writes to it.
constexpr const char* loginTable = "qor_server_login";

// Hashes "salt:password" once, then rehashes 2000 more times, each time with the salt appended to
// the previous hex digest, for 2001 SHA-256 rounds in all.
std::string passwordDigest(const std::string& salt, const std::string& password) {
    // iterated so that a copied file does not give the passwords away cheaply
    std::string d = sha256Hex(salt + ":" + password);
    for (int i = 0; i < 2000; ++i) d = sha256Hex(d + salt);
    return d;
}

// Builds a salt of 32 hex characters drawn from std::random_device. It is stored in plain text
// next to the digest.
std::string randomSalt() {
    std::random_device rd;
    std::string s;
    static const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) s += hex[rd() % 16];
    return s;
}

}  // namespace

// ---- opening --------------------------------------------------------------------

sqlite3* SqliteEngine::openFile(const std::string& path, bool create) {
    sqlite3* db = nullptr;
    // NOMUTEX means SQLite does not serialize calls on this connection. URI lets a "file:" name
    // carry query options.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (create) flags |= SQLITE_OPEN_CREATE;
    // sqlite3_open_v2 can hand back a handle even when it fails, so that handle is closed before
    // error 4060 is thrown.
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw Error(
            "Cannot open database \"" + path + "\" requested by the login. The login failed.", 4060,
            11);
    }
    // Extended result codes make SQLite report the detailed variant of an error rather than only
    // its primary code.
    sqlite3_extended_result_codes(db, 1);
    // A statement waits up to 10000 ms for another connection's lock before it fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 10000);
    // With DQS off, double-quoted text is only ever an identifier, in both DML and DDL. A quoted
    // name that matches no column is then an error instead of silently becoming a string literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    char* err = nullptr;
    // WAL lets readers and one writer of several programs share the file; NORMAL sync keeps
    // every commit across a killed process (only a power loss may lose the last ones).
    int rc = sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                          "PRAGMA foreign_keys=ON; PRAGMA temp_store=MEMORY;",
                          nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        sqlite3_close(db);
        throw Error("Cannot open database \"" + path +
                        "\" requested by the login. The login failed. (" + msg + ")",
                    4060, 11);
    }
    return db;
}

std::unique_ptr<Engine> Engine::open(const std::string& path, const std::string& login,
                                     const std::string& password) {
    // The "file:" prefix is removed only for the existence check and the open. The error messages
    // keep the path as it was given.
    std::string file = path.rfind("file:", 0) == 0 ? path.substr(5) : path;
    // open never creates a database: a missing file fails with 4060 before SQLite is asked to open
    // it.
    if (!std::filesystem::exists(file))
        throw Error(
            "Cannot open database \"" + path + "\" requested by the login. The login failed.", 4060,
            11);
    sqlite3* db = SqliteEngine::openFile(file, false);
    bool ok = false;
    sqlite3_stmt* stmt = nullptr;
    std::string sql = std::string("SELECT login, salt, digest FROM ") + loginTable;
    // If the login table cannot be prepared, for example because it does not exist, ok stays false
    // and the login fails with 18456.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto col = [&](int i) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                return std::string(p ? p : "");
            };
            // The name must match case-insensitively and have the same byte length. The digest is
            // recomputed with that row's salt. Every row is examined; there is no early exit on a
            // match.
            if (compareFolded(col(0), login) == 0 && col(0).size() == login.size() &&
                passwordDigest(col(1), password) == col(2))
                ok = true;
        }
    }
    sqlite3_finalize(stmt);
    if (!ok) {
        sqlite3_close(db);
        throw Error("Login failed for user '" + login + "'.", 18456, 14);
    }
    // The engine takes ownership of the connection and closes it in its destructor.
    return std::make_unique<SqliteEngine>(db, login);
}

void Engine::create(const std::string& path, const std::string& login,
                    const std::string& password) {
    std::string file = path.rfind("file:", 0) == 0 ? path.substr(5) : path;
    // An empty login is rejected before any file is touched.
    if (login.empty()) throw Error("Login failed for user ''.", 18456, 14);
    // Creation refuses an existing file with error 1801, so an existing database is never
    // overwritten.
    if (std::filesystem::exists(file))
        throw Error("Database '" + path + "' already exists. Choose a different database name.",
                    1801, 16);
    sqlite3* db = SqliteEngine::openFile(file, true);
    std::string salt = randomSalt();
    char* err = nullptr;
    // Creating the table, preparing the insert and stepping it are chained through rc. Each step
    // runs only if the one before it succeeded.
    int rc = sqlite3_exec(db,
                          ("CREATE TABLE " + std::string(loginTable) +
                           " (login TEXT PRIMARY KEY, salt TEXT NOT NULL, digest TEXT NOT NULL)")
                              .c_str(),
                          nullptr, nullptr, &err);
    sqlite3_stmt* stmt = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(
            db, ("INSERT INTO " + std::string(loginTable) + " VALUES (?1, ?2, ?3)").c_str(), -1,
            &stmt, nullptr);
    if (rc == SQLITE_OK) {
        std::string digest = passwordDigest(salt, password);
        sqlite3_bind_text(stmt, 1, login.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, salt.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, digest.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    }
    sqlite3_finalize(stmt);
    // The message comes from the exec error if CREATE TABLE failed, otherwise from the connection.
    // It is read before the connection is closed.
    std::string msg = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw Error("CREATE DATABASE failed. " + msg, 1802, 16);
}

void SqliteEngine::addLogin(sqlite3* db, const std::string& login, const std::string& password) {
    if (login.empty()) throw Error("Login failed for user ''.", 18456, 14);
    std::string salt = randomSalt();
    std::string digest = passwordDigest(salt, password);
    sqlite3_stmt* stmt = nullptr;
    // login is the table's TEXT primary key with binary comparison. The same text therefore
    // replaces that row with a fresh salt and digest, while a name that differs only in case adds
    // a new row.
    std::string sql = std::string("INSERT OR REPLACE INTO ") + loginTable + " VALUES (?1, ?2, ?3)";
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, login.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, salt.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, digest.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    }
    // The connection's message is read before finalize, while it still describes this step.
    std::string msg = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) throw Error("CREATE LOGIN failed. " + msg, 15025, 16);
}

SqliteEngine::SqliteEngine(sqlite3* db, std::string login) : db_(db) {
    session_.login = std::move(login);
    // Only a pointer to session_ is handed over. Both it and the connection belong to this engine,
    // so the functions never outlive the settings they read.
    registerFunctions(db_, &session_);
    // the progress handler also ends a request the client cancelled
    sqlite3_progress_handler(
        db_, 1000,
        [](void* self) -> int {
            auto* e = static_cast<SqliteEngine*>(self);
            if (e->interrupted_) return 1;
            if (e->hasDeadline_ && std::chrono::steady_clock::now() > e->deadline_) {
                e->timedOut_ = true;
                return 1;
            }
            return 0;
        },
        this);
}

SqliteEngine::~SqliteEngine() {
    // Cached statements are finalized first, and any open transaction or write is rolled back.
    // close_v2 closes the connection once nothing uses it.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    if (explicitTransactions_ > 0 || writeDepth_ > 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

// ---- schema ---------------------------------------------------------------------

const TableInfo& SqliteEngine::table(std::string_view name) {
    // Schema answers are cached under the folded name. A name that is not found is cached too,
    // with exists false.
    std::string key = foldCase(name);
    auto it = schema_.find(key);
    if (it != schema_.end()) return it->second;
    TableInfo info;
    sqlite3_stmt* stmt = nullptr;
    bool autoincrement = false;
    // SQLite's lower() folds only ASCII letters, so the name is lowered the same way just below
    // before it is bound.
    if (sqlite3_prepare_v2(db_,
                           "SELECT type, sql FROM sqlite_schema WHERE lower(name) = ?1 AND type IN "
                           "('table','view')",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        std::string lowered;
        for (char c : name) lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        sqlite3_bind_text(stmt, 1, lowered.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            info.exists = true;
            info.isView = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                      "view") == 0;
            const auto* ddl = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            // AUTOINCREMENT is looked for anywhere in the upper-cased CREATE text.
            autoincrement = ddl && upperCase(ddl).find("AUTOINCREMENT") != std::string::npos;
        }
    }
    sqlite3_finalize(stmt);
    if (info.exists) {
        // table_xinfo also lists hidden columns. Column 1 is the name, 2 the declared type, and 5
        // the position in the primary key (0 when the column is not part of it).
        std::string sql = "PRAGMA table_xinfo(" + Translator::quoteText(std::string(name)) + ")";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            std::vector<int> pk;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                ColumnInfo c;
                c.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
                const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
                declaredType(decl, c.type, c.size);
                if (decl) {
                    std::string d = upperCase(decl);
                    // Keeps the first word of the upper-cased type: "varchar(50)" gives "VARCHAR".
                    c.declared = d.substr(0, d.find_first_of(" ("));
                }
                if (c.type == Type::Text && c.size == 0 && decl) {
                    std::string d = upperCase(decl);
                    if (d.rfind("TEXT", 0) != 0 && d.rfind("NTEXT", 0) != 0 &&
                        d.find('(') == std::string::npos && d.find("CHAR") != std::string::npos)
                        c.size = 0;
                }
                int pkIndex = sqlite3_column_int(stmt, 5);
                // an IDENTITY column: INTEGER PRIMARY KEY AUTOINCREMENT, filled by the server
                c.identity = autoincrement && pkIndex > 0 && decl && upperCase(decl) == "INTEGER";
                pk.push_back(pkIndex);
                info.columns.push_back(c);
            }
            // a view's expression columns: the types the server noted when it was created
            if (info.isView) {
                sqlite3_stmt* types = nullptr;
                if (sqlite3_prepare_v2(db_,
                                       "SELECT position, type, size FROM qor_view_columns WHERE "
                                       "lower(view) = lower(?1)",
                                       -1, &types, nullptr) == SQLITE_OK) {
                    std::string n(name);
                    sqlite3_bind_text(types, 1, n.c_str(), -1, SQLITE_TRANSIENT);
                    while (sqlite3_step(types) == SQLITE_ROW) {
                        auto at = static_cast<std::size_t>(sqlite3_column_int64(types, 0));
                        // Only columns SQLite gives no type (Type::Null) take the stored type.
                        // position is the 0-based index that saveViewColumns writes.
                        if (at < info.columns.size() && info.columns[at].type == Type::Null) {
                            info.columns[at].type = static_cast<Type>(sqlite3_column_int(types, 1));
                            info.columns[at].size = sqlite3_column_int(types, 2);
                        }
                    }
                }
                sqlite3_finalize(types);
            }
            // only a single INTEGER PRIMARY KEY is SQLite's row id and filled by the server
            int pkCount =
                static_cast<int>(std::count_if(pk.begin(), pk.end(), [](int p) { return p > 0; }));
            // Example: pk positions {1,2} give pkCount 2, so no column is identity. A view never
            // has one.
            if (pkCount != 1 || info.isView)
                for (auto& c : info.columns) c.identity = false;
        }
        sqlite3_finalize(stmt);
    }
    // The key is known to be absent here, because the find above failed.
    return schema_.emplace(key, std::move(info)).first->second;
}

bool SqliteEngine::globalObjectsApply() const {
    const Registry& global = globalRegistry();
    // The answer is kept until the global registry's version changes. The all-ones start value
    // forces a check on the first call.
    if (global.version() != globalCheckedVersion_) {
        globalCheckedVersion_ = global.version();
        globalApply_ = true;
        // With no schema table named, global objects apply to every database. Otherwise they apply
        // only where a table of that name exists, matched case-insensitively.
        if (!global.schemaTable().empty()) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db_,
                               "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                               "COLLATE NOCASE",
                               -1, &stmt, nullptr);
            sqlite3_bind_text(stmt, 1, global.schemaTable().c_str(), -1, SQLITE_TRANSIENT);
            // If the prepare failed, stmt is null and the answer is false.
            globalApply_ = stmt && sqlite3_step(stmt) == SQLITE_ROW;
            sqlite3_finalize(stmt);
        }
    }
    return globalApply_;
}

const ProcedureDef* SqliteEngine::findProcedure(std::string_view name, int number) const {
    // This database's own registry is searched first, so its procedure hides a global one of the
    // same name.
    if (auto* p = registry_.procedure(name, number)) return p;
    return globalObjectsApply() ? globalRegistry().procedure(name, number) : nullptr;
}

const TableFunctionDef* SqliteEngine::findTable(std::string_view name, bool function) const {
    // When global objects do not apply, only the local registry is searched.
    if (!globalObjectsApply())
        return function ? registry_.tableFunction(name) : registry_.view(name);
    if (function) {
        if (auto* f = registry_.tableFunction(name)) return f;
        return globalRegistry().tableFunction(name);
    }
    if (auto* v = registry_.view(name)) return v;
    return globalRegistry().view(name);
}

bool SqliteEngine::isView(std::string_view name) {
    return findTable(name, false) != nullptr;
}
bool SqliteEngine::isTableFunction(std::string_view name) {
    return findTable(name, true) != nullptr;
}

void SqliteEngine::saveViewColumns(const Op& op) {
    // Records the types of a view's columns for table() to read back. The table is created on
    // first use.
    exec(
        "CREATE TABLE IF NOT EXISTS qor_view_columns (view TEXT, position INTEGER, name TEXT, "
        "type INTEGER, size INTEGER)");
    sqlite3_stmt* stmt = nullptr;
    // The view's old rows are deleted first, so recreating a view replaces its types. Names match
    // case-insensitively.
    if (sqlite3_prepare_v2(db_, "DELETE FROM qor_view_columns WHERE lower(view) = lower(?1)", -1,
                           &stmt, nullptr) != SQLITE_OK)
        raise(0);
    sqlite3_bind_text(stmt, 1, op.viewName.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (sqlite3_prepare_v2(db_, "INSERT INTO qor_view_columns VALUES (?1, ?2, ?3, ?4, ?5)", -1,
                           &stmt, nullptr) != SQLITE_OK)
        raise(0);
    // Positions are 0-based, in the order of op.viewColumns.
    for (std::size_t i = 0; i < op.viewColumns.size(); ++i) {
        const ColumnInfo& c = op.viewColumns[i];
        sqlite3_bind_text(stmt, 1, op.viewName.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, static_cast<sqlite3_int64>(i));
        sqlite3_bind_text(stmt, 3, c.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 4, static_cast<int>(c.type));
        sqlite3_bind_int(stmt, 5, c.size);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            sqlite3_finalize(stmt);
            raise(0);
        }
        // Resetting lets the one prepared insert be reused; every parameter is rebound on each
        // pass.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

// ---- translation cache ----------------------------------------------------------

std::shared_ptr<const Program> SqliteEngine::program(std::string_view batch,
                                                     const Declared& declared) {
    // A change in either registry changes the sum and empties the whole cache, because
    // translations depend on the procedures and views known.
    std::uint64_t version = registry_.version() + globalRegistry().version();
    if (version != cacheRegistryVersion_) {
        cache_.clear();
        cacheRegistryVersion_ = version;
    }
    // a batch with declared parameters is cached under its text and their types
    std::string key;
    // The key is the batch, a NUL byte, then "name type length," for each parameter. Example: one
    // INT parameter of length 0 appends "<name> INT 0,". The same text with other types is
    // therefore cached separately.
    if (!declared.empty()) {
        key.assign(batch);
        key += '\0';
        for (const auto& [name, type] : declared)
            key += name + ' ' + type.name + ' ' + std::to_string(type.length) + ',';
    }
    // A batch without parameters is keyed by its own text. The transparent hash lets it be looked
    // up without copying it.
    std::string_view lookup = declared.empty() ? batch : std::string_view(key);
    auto it = cache_.find(lookup);
    if (it != cache_.end()) return it->second;
    auto translated =
        std::make_shared<const Program>(Translator::translate(batch, *this, declared));
    bool ddl = false;
    // Walks nested ops recursively, so a DDL op anywhere in the batch marks it.
    std::function<void(const std::vector<Op>&)> scan = [&](const std::vector<Op>& ops) {
        for (const auto& op : ops) {
            if (op.kind == Op::Kind::Ddl) ddl = true;
            scan(op.children);
        }
    };
    scan(translated->ops);
    // a batch that changes the schema is translated afresh each time
    if (!ddl) {
        // Past 4096 entries the whole cache is emptied; no single entry is evicted.
        if (cache_.size() > 4096) cache_.clear();
        cache_.emplace(std::string(lookup), translated);
    }
    // Callers share ownership, so a program stays valid even after the cache is cleared.
    return translated;
}

}  // namespace server
