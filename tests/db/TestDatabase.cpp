/*
 * Builds each test's database: a global gtest environment writes private unixODBC ini files before
 * any test runs, and openDatabase picks the connection string by backend. For FreeTds,
 * openDatabase also starts a server process, whose lifetime is tied to the returned TestDatabase.
 * DbTest::SetUp then opens the database and a connection, and runs the schema statements in order.
 * scalar and behindTheBack open a fresh second connection on each call, so they see only what the
 * first connection has committed or left visible.
 */
#include "TestDatabase.h"

#include <cstdlib>
#include <fstream>

#ifdef QOR28_DB_EMBEDDED
#include "server/Engine.h"
#endif
#ifdef QOR28_TEST_TDS_SERVER
#include "tests/support/TdsServerProcess.h"
#endif

namespace dbtest {

namespace {

constexpr const char* kSqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
constexpr const char* kFreeTdsDriver = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

// unixODBC reads its driver list from $ODBCSYSINI/$ODBCINSTINI: point it at a private
// file naming the SQLite driver, before any test touches the driver manager.
class OdbcEnvironment : public testing::Environment {
  public:
    // The folder name carries the process id, so test processes running at once do not share or
    // delete each other's ini files.
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("qor28-odbc-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The ini files register two drivers, "QOR28 SQLite" and "FreeTDS", and define the DSN
        // kTestDsn on the SQLite driver.
        std::ofstream(dir_ / "odbcinst.ini") << "[QOR28 SQLite]\nDescription=SQLite for tests\n"
                                             << "Driver=" << kSqliteOdbcDriver << "\n"
                                             << "[FreeTDS]\nDriver=" << kFreeTdsDriver << "\n";
        std::ofstream(dir_ / "odbc.ini") << "[QOR28 Test DSN]\nDriver=QOR28 SQLite\n";
        ::setenv("ODBCSYSINI", dir_.c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        ::setenv("ODBCINI", (dir_ / "odbc.ini").c_str(), 1);
    }
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

  private:
    std::filesystem::path dir_;
};

// gtest takes ownership of the environment. Registering it during static initialisation makes its
// SetUp run before any test.
const auto* const kOdbcEnvironment = testing::AddGlobalTestEnvironment(new OdbcEnvironment);

}  // namespace

// The key column differs by backend: the SQLite driver needs AUTOINCREMENT, while the engine takes
// IDENTITY. Either way, the four marks get ids 1 to 4 in insertion order. The mark for id_student
// 9 has no matching student.
std::vector<std::string> schema(BackendKind kind) {
    std::string key = kind == BackendKind::Odbc ? "id_mark INTEGER PRIMARY KEY AUTOINCREMENT"
                                                : "id_mark int IDENTITY(1,1) PRIMARY KEY";
    return {
        "CREATE TABLE student (id_student int PRIMARY KEY, s_fio varchar(70))",
        "CREATE TABLE mark (" + key +
            ", id_student int, m1 float, m2 float, p35 varchar(50) NOT NULL, p36 datetime,"
            " note varchar(20))",
        "INSERT INTO student (id_student, s_fio) VALUES (1, 'Иванов Иван')",
        "INSERT INTO student (id_student, s_fio) VALUES (2, 'Petrov Petr')",
        "INSERT INTO student (id_student, s_fio) VALUES (3, 'Ёлкина Анна')",
        "INSERT INTO student (id_student, s_fio) VALUES (4, 'O''Brien')",
        "INSERT INTO mark (id_student, m1, m2, p35, p36, note) VALUES "
        "(1, 10.5, 20, 'A-1', '2024-01-15 00:00:00', NULL)",
        "INSERT INTO mark (id_student, m1, m2, p35, p36, note) VALUES "
        "(2, 30, NULL, 'A-2', '2024-02-01 10:30:00', 'late')",
        "INSERT INTO mark (id_student, m1, m2, p35, p36, note) VALUES "
        "(3, NULL, 5, 'B-1', NULL, 'x')",
        "INSERT INTO mark (id_student, m1, m2, p35, p36, note) VALUES "
        "(9, 7, 7, 'B-2', NULL, NULL)",
    };
}

// Odbc is always tested; the other two backends are added only when the build defines their
// macros.
std::vector<BackendKind> backends() {
    std::vector<BackendKind> out{BackendKind::Odbc};
#ifdef QOR28_DB_EMBEDDED
    out.push_back(BackendKind::Embedded);
#endif
#ifdef QOR28_TEST_TDS_SERVER
    out.push_back(BackendKind::FreeTds);
#endif
    return out;
}

std::string backendName(const testing::TestParamInfo<BackendKind>& info) {
    switch (info.param) {
        case BackendKind::Odbc:
            return "Odbc";
        case BackendKind::Embedded:
            return "Embedded";
        case BackendKind::FreeTds:
            return "FreeTds";
    }
    // This line is not reached for the three enumerators; it gives the function a return on every
    // path.
    return "Unknown";
}

// mkdtemp rewrites the XXXXXX in place, so it needs the string's own writable buffer.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qor28-db-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// FreeTds is refused because the server would be destroyed with the discarded TestDatabase,
// leaving the returned string pointing at nothing.
std::string makeDatabase(BackendKind kind, const std::filesystem::path& dir) {
    if (kind == BackendKind::FreeTds)
        throw std::logic_error("a database behind a server is made with openDatabase");
    return openDatabase(kind, dir).connectionString;
}

TestDatabase openDatabase(BackendKind kind, const std::filesystem::path& dir,
                          const std::vector<std::string>& serverArguments) {
    std::filesystem::path file = dir / "test.db";
    // Odbc returns before any engine file is made. Its Data Source quotes an ODBC connection
    // string behind an `odbc:` prefix, and the SQLite driver creates the file.
    if (kind == BackendKind::Odbc)
        return {
            "Provider=SQLOLEDB.1;Password=secret;Persist Security Info=True;User ID=tester;"
            "Initial Catalog=QOR;Data Source=\"odbc:DRIVER=QOR28 SQLite;Database=" +
                file.string() + "\"",
            nullptr};
#ifdef QOR28_DB_EMBEDDED
    // Embedded and FreeTds share this step: the engine file is created with the credentials that
    // both connection strings use.
    server::Engine::create(file.string(), "tester", "secret");
#endif
#ifdef QOR28_TEST_TDS_SERVER
    if (kind == BackendKind::FreeTds) {
        // The shared_ptr<void> keeps the server process alive and still destroys it as a
        // TdsServerProcess when the last copy goes.
        auto server = std::make_shared<testsupport::TdsServerProcess>(file, serverArguments);
        return {server->connectionString("tester", "secret"), server};
    }
#else
    static_cast<void>(serverArguments);
#endif
    return {
        "Provider=SQLOLEDB.1;Password=secret;Persist Security Info=True;User ID=tester;"
        "Initial Catalog=QOR;Data Source=" +
            file.string(),
        nullptr};
}

void DbTest::SetUp() {
    database = openDatabase(GetParam(), dir.path(), serverArguments());
    connectionString = database.connectionString;
    conn.open(connectionString);
    for (const std::string& sql : schema(GetParam())) conn.execute(sql);
}

void DbTest::behindTheBack(const std::string& sql) {
    db::Connection other;
    other.open(connectionString);
    other.execute(sql);
}

// `.at` throws std::out_of_range when the batch returns no result set or no row.
db::Value DbTest::scalar(const std::string& sql) {
    db::Connection other;
    other.open(connectionString);
    db::BatchResult r = other.execute(sql);
    return r.resultSets.at(0).rows.at(0).at(0);
}

}  // namespace dbtest
