#pragma once

// The demo faculty in a program folder, as the program finds it at a workstation:
//
//   testsupport::DemoSite site(folder, testsupport::Backend::FreeTds);
//   // folder/QOR.db, and folder/Data/QOR naming the data source
//
// Embedded: the bootstrap file names the database file, which the program opens itself.
// FreeTds: qor28-server serves the database on a free loopback port for the site's
// lifetime, and the bootstrap file names Data Source=127.0.0.1,PORT, so db::Connection
// takes the ODBC backend through the FreeTDS driver (registered in a private
// odbcinst.ini for the test program). Tests read and change the database through the
// file on either backend (server::Engine::open on database()). Throws when the demo
// cannot be made or the server does not start.

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ClientBackend.h"

namespace testsupport {

class TdsServerProcess;

class DemoSite {
  public:
    DemoSite(const std::filesystem::path& folder, Backend backend);
    ~DemoSite();
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    Backend backend() const { return backend_; }
    const std::filesystem::path& database() const { return database_; }
    // The Data Source the bootstrap file names: the file name, or 127.0.0.1,PORT.
    std::string dataSource() const;
    // The server for FreeTds (its log holds each connection's request count), else null.
    TdsServerProcess* server() const { return server_.get(); }
    // An OLE DB connection string reaching the database the way the program does: a
    // second workstation's db::Connection.
    std::string connectionString(const std::string& login, const std::string& password) const;
    // Writes the bootstrap file again to name the file or the server (started the first
    // time it is needed): the same database, the program's next sign-in on the other
    // backend.
    void useBackend(Backend backend);

  private:
    Backend backend_;
    std::filesystem::path folder_;
    std::filesystem::path database_;
    std::unique_ptr<TdsServerProcess> server_;
};

}  // namespace testsupport
