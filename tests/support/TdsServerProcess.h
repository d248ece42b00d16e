#pragma once

// The qor28-server program on a free loopback port, for tests that talk TDS to it:
//
//   testsupport::TdsServerProcess server(dbFile);           // waits until it listens
//   db::Connection conn;
//   conn.open(server.connectionString("tester", "secret"));  // FreeTDS through ODBC
//
// The database file must exist (server::Engine::create or `qor28-sql --create-demo`).
// Extra program options go in `arguments` ("--nocount-default", "--tls-cert", FILE, ...).
// The destructor stops the server (SIGTERM, then SIGKILL after 10 s). The server's log
// (one line per connection opened and closed) is kept in a temporary file: log().
// Throws std::runtime_error, with the server's own message, when it does not start.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TdsServerProcess {
  public:
    explicit TdsServerProcess(const std::filesystem::path& databaseFile,
                              std::vector<std::string> arguments = {});
    ~TdsServerProcess();
    TdsServerProcess(const TdsServerProcess&) = delete;
    TdsServerProcess& operator=(const TdsServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1,PORT": the Data Source of an OLE DB connection string.
    std::string dataSource() const;
    // An OLE DB connection string that db::Connection opens through FreeTDS.
    std::string connectionString(const std::string& login, const std::string& password) const;
    // Everything the server logged so far.
    std::string log() const;
    // Whether the process is still running.
    bool running();
    // Ends the server with SIGTERM and waits (up to 10 s, then SIGKILL): its exit status,
    // or 128 + the signal that ended it. Later calls return the same.
    int stop();

    // The qor28-server program of this build.
    static std::string program();

  private:
    pid_t pid_ = -1;
    int stdoutPipe_ = -1;
    int status_ = -1;
    std::uint16_t port_ = 0;
    std::filesystem::path logFile_;
};

}  // namespace testsupport
