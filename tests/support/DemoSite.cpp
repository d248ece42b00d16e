/*
 * Sets up the demo database in a program folder and points the program's bootstrap file at it
 * through one of the two backends. The constructor creates the database file, then calls
 * useBackend, which starts a TdsServerProcess the first time FreeTds is chosen and rewrites the
 * bootstrap file. dataSource and connectionString read the current backend_ to decide between the
 * file and the server. ODBC driver registration is process-wide and happens once, just before the
 * first server is started.
 */
#include "tests/support/DemoSite.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Contract.h"
#include "Demo.h"

#include "tests/support/TdsServerProcess.h"

namespace testsupport {

namespace demo = server::qor::demo;

std::vector<Backend> clientBackends() {
    return {Backend::Embedded, Backend::FreeTds};
}

std::string backendName(Backend backend) {
    return backend == Backend::Embedded ? "Embedded" : "FreeTds";
}

std::string backendParamName(const testing::TestParamInfo<Backend>& info) {
    return backendName(info.param);
}

namespace {

// unixODBC reads its driver list from $ODBCSYSINI/$ODBCINSTINI and the data sources from
// $ODBCINI: private files, so the driver the program asks for ("FreeTDS") is Debian's
// whatever the machine lists. Set once, before the first connection of the program.
class OdbcRegistration {
  public:
    // The folder name carries the process id, so test programs running side by side each get their
    // own ini files.
    OdbcRegistration()
        : folder_(std::filesystem::temp_directory_path() /
                  ("qor28-client-odbc-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "odbcinst.ini")
            << "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n";
        // An empty data-source file, so the program does not fall back to the machine's list.
        std::ofstream(folder_ / "odbc.ini") << "";
        ::setenv("ODBCSYSINI", folder_.c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        ::setenv("ODBCINI", (folder_ / "odbc.ini").c_str(), 1);
    }
    // The destructor runs at program exit, because the only instance is a function-local static.
    // Errors are swallowed so that exit cannot throw.
    ~OdbcRegistration() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

  private:
    std::filesystem::path folder_;
};

void registerFreeTds() {
    // A function-local static is constructed once, on the first call, with thread-safe
    // initialisation. Later calls do nothing, so the environment is set only once.
    static OdbcRegistration registration;
}

}  // namespace

// backend_ starts as Embedded only to have a value; useBackend sets the real one.
DemoSite::DemoSite(const std::filesystem::path& folder, Backend backend)
    : backend_(Backend::Embedded), folder_(folder), database_(folder / "QOR.db") {
    server::qor::install();
    // The database file must exist before useBackend, because a FreeTds server is started on this
    // file.
    server::qor::createDemo(database_.string());
    useBackend(backend);
}

DemoSite::~DemoSite() = default;

void DemoSite::useBackend(Backend backend) {
    // The server is started at most once. It stays running after a switch back to Embedded, so a
    // later FreeTds switch reuses the same port.
    if (backend == Backend::FreeTds && !server_) {
        registerFreeTds();
        server_ = std::make_unique<TdsServerProcess>(database_);
    }
    // This must be set before writeBootstrap, whose dataSource() argument reads backend_.
    backend_ = backend;
    server::qor::writeBootstrap((folder_ / "Data" / "QOR").string(), demo::bootLogin,
                                demo::bootPassword, dataSource(), "QOR");
}

std::string DemoSite::dataSource() const {
    // server_ is non-null here, because useBackend creates it whenever FreeTds is chosen.
    if (backend_ == Backend::FreeTds) return server_->dataSource();
    return database_.filename().string();
}

std::string DemoSite::connectionString(const std::string& login,
                                       const std::string& password) const {
    if (backend_ == Backend::FreeTds) return server_->connectionString(login, password);
    // The full path is given here, while the bootstrap file gets only the file name, since the
    // program opens it relative to its folder.
    return "Provider=SQLOLEDB.1;Password=" + password + ";User ID=" + login +
           ";Initial Catalog=QOR;Data Source=" + database_.string();
}

}  // namespace testsupport
