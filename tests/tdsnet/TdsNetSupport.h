#pragma once

// What the end-to-end tests of qor28-server share: a scratch folder with a database of a
// few tables, the FreeTDS driver registered in a private unixODBC configuration, other
// programs (isql, python3, openssl) run with a time limit, and a raw TDS socket for the
// tests of misbehaving peers.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TdsServerProcess.h"

namespace tdsnettest {

// The login every test database has.
inline constexpr const char* kLogin = "tester";
inline constexpr const char* kPassword = "secret";

// A temporary folder removed at the end.
class Scratch {
  public:
    Scratch();
    ~Scratch();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A database file in `folder` with login tester/secret and these tables:
//   student (id int primary key, name nvarchar(70)): 1 Иванов Иван, 2 Petrov Petr,
//            3 Ёлкина Анна;
//   note (id int identity primary key, student int, body nvarchar(max), grade float,
//         written datetime, code varchar(20)), empty.
std::filesystem::path makeDatabase(const std::filesystem::path& folder);

// A self-signed certificate and key for 127.0.0.1 made by the openssl command:
// {certificate, key}.
std::pair<std::string, std::string> makeCertificate(const std::filesystem::path& folder);

struct CommandResult {
    int status = -1;     // exit status, 128 + signal, -1 when it could not run
    std::string output;  // standard output and standard error together
};
// Runs a program with `input` on its standard input; killed after `timeoutSeconds`.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input = {},
                         int timeoutSeconds = 60);

// Registers an ODBC data source of the FreeTDS driver for isql: [name] to the server.
void writeDataSource(const std::string& name, const testsupport::TdsServerProcess& server);

// A plain TCP connection to the server, for peers that break the protocol.
class RawClient {
  public:
    explicit RawClient(std::uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // False when the server has already closed the connection.
    bool send(const std::vector<std::uint8_t>& bytes);
    // Bytes that arrive within `timeoutMs`; stops early once the server closes, or with
    // `firstOnly` as soon as any bytes came.
    std::vector<std::uint8_t> receive(int timeoutMs, bool firstOnly = false);
    // True when the server closes the connection within `timeoutMs`.
    bool closedByServer(int timeoutMs);

  private:
    int fd_ = -1;
    bool closed_ = false;
};

// One TDS packet: header (type, status EOM, length, spid 0, packet id 1) and payload.
std::vector<std::uint8_t> packet(std::uint8_t type, const std::vector<std::uint8_t>& payload,
                                 bool endOfMessage = true);
// A PRELOGIN message asking for no encryption (0x00) or none at all (0x02).
std::vector<std::uint8_t> preLoginPacket(std::uint8_t encryption = 0x02);
// A LOGIN7 message of login tester, password secret, as a client sends it in clear.
std::vector<std::uint8_t> loginPacket();

// The server's log lines that contain `text`.
std::vector<std::string> logLines(const testsupport::TdsServerProcess& server,
                                  const std::string& text);

}  // namespace tdsnettest
