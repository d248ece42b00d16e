/*
 * Helpers shared by the tdsnet tests: scratch folders, a seeded database, a self-signed
 * certificate made with openssl, a child-process runner with a deadline, a raw TCP client with
 * hand-built TDS packets, and a filter over the server log. A global gtest environment writes
 * private unixODBC ini files into a per-process temp folder before any test runs and deletes them
 * at the end; writeDataSource appends to that same odbc.ini, so it works only between those two
 * points. Every message built here goes through packet for its 8-byte header, and loginPacket lays
 * out its variable fields by offset from a fixed 94-byte part.
 */
#include "TdsNetSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "server/Engine.h"

namespace tdsnettest {

namespace {

// An absolute path: the FreeTDS ODBC driver must be installed at exactly this place for any ODBC
// test to connect.
constexpr const char* kFreeTdsDriver = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

std::filesystem::path odbcFolder() {
    // The process id in the name keeps test programs that run at the same time from sharing ini
    // files.
    return std::filesystem::temp_directory_path() /
           ("qor28-tdsnet-odbc-" + std::to_string(::getpid()));
}

// unixODBC reads its driver list from $ODBCSYSINI/$ODBCINSTINI and the data sources
// from $ODBCINI: both point at private files, before any test touches the driver manager.
class OdbcEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        std::filesystem::create_directories(odbcFolder());
        // Registers the driver under the name FreeTDS, the name the connection strings and
        // writeDataSource refer to.
        std::ofstream(odbcFolder() / "odbcinst.ini")
            << "[FreeTDS]\nDriver=" << kFreeTdsDriver << "\n";
        // Starts empty; writeDataSource appends data sources later.
        std::ofstream(odbcFolder() / "odbc.ini") << "";
        ::setenv("ODBCSYSINI", odbcFolder().c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        ::setenv("ODBCINI", (odbcFolder() / "odbc.ini").c_str(), 1);
        // A failing peer must not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
    }
    // Errors are ignored so that removing the folder never fails the run.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(odbcFolder(), ec);
    }
};

// Registration happens during static initialisation, before main runs the tests; gtest takes
// ownership of the environment object.
const auto* const kOdbcEnvironment = testing::AddGlobalTestEnvironment(new OdbcEnvironment);

// Only ASCII text comes out as correct UTF-16LE; each byte is followed by a zero byte.
void putUtf16(std::vector<std::uint8_t>& out, const std::string& ascii) {
    for (char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
}

// Little-endian; values above 0xFFFF lose their upper bits.
void put16(std::vector<std::uint8_t>& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}

// Little-endian, lowest byte first.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i) & 0xFF));
}

}  // namespace

Scratch::Scratch() {
    // mkdtemp replaces the XXXXXX in place, which is why a writable std::string buffer is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "qor28-tdsnet-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

Scratch::~Scratch() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path makeDatabase(const std::filesystem::path& folder) {
    std::filesystem::path file = folder / "test.db";
    // Created with the tests' login and password, so every test can log in with kLogin and
    // kPassword.
    server::Engine::create(file.string(), kLogin, kPassword);
    auto engine = server::Engine::open(file.string(), kLogin, kPassword);
    // note.id is an IDENTITY column, so the tests' inserts leave it out; the three students are
    // read back by id, for example id 3 as Ёлкина Анна.
    for (const char* sql : {
             "CREATE TABLE student (id int PRIMARY KEY, name nvarchar(70))",
             "CREATE TABLE note (id int IDENTITY(1,1) PRIMARY KEY, student int, "
             "body nvarchar(max), grade float, written datetime, code varchar(20))",
             "INSERT INTO student (id, name) VALUES (1, N'Иванов Иван')",
             "INSERT INTO student (id, name) VALUES (2, N'Petrov Petr')",
             "INSERT INTO student (id, name) VALUES (3, N'Ёлкина Анна')",
         })
        engine->execute(sql);
    return file;
}

std::pair<std::string, std::string> makeCertificate(const std::filesystem::path& folder) {
    std::string certificate = (folder / "server.crt").string();
    std::string key = (folder / "server.key").string();
    CommandResult r =
        runCommand({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                    "2", "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", certificate});
    if (r.status != 0)
        throw std::runtime_error("openssl could not make a certificate: " + r.output);
    return {certificate, key};
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input,
                         int timeoutSeconds) {
    CommandResult result;
    // in carries the child's stdin; out carries its stdout and stderr together.
    int in[2], out[2];
    // O_CLOEXEC keeps these pipe ends from leaking into other children; dup2 gives the child its
    // standard descriptors without that flag, so they survive execv. On failure the
    // default-constructed result is returned.
    if (::pipe2(in, O_CLOEXEC) != 0) return result;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        // execv needs non-const char pointers, so a local copy of the strings is used.
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (std::string& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // fork failed: the parent's remaining pipe ends are closed and the default result returned.
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return result;
    }
    std::size_t sent = 0;
    // With no input, stdin is closed at once so the child sees end of file; -1 marks it closed and
    // leaves it out of the poll.
    if (input.empty()) {
        ::close(in[1]);
        in[1] = -1;
    }
    // The deadline covers the whole run, both writing the input and reading the output.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool killed = false;
    for (;;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        // With stdin closed only the output pipe is polled.
        int count = in[1] >= 0 ? 2 : 1;
        // Checked before each poll of at most 200 ms, so the kill may come up to about 200 ms
        // after the deadline.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, static_cast<nfds_t>(count), 200) < 0) break;
        // POLLHUP is handled like POLLIN: once every writer of the pipe has closed it, read
        // returns 0 and the loop ends, the normal way out.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            // End of file or a read error ends collection.
            if (n <= 0) break;
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
        if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // Writes may be partial, so `sent` tracks how far the input has got; SIGPIPE is
            // ignored process-wide, so a child that already exited causes an error return here
            // instead of a signal.
            ssize_t n = ::write(in[1], input.data() + sent, input.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            // stdin is closed on error or after the last byte, giving the child end of file.
            if (n <= 0 || sent == input.size()) {
                ::close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0) ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (killed) result.output += "\n(killed after " + std::to_string(timeoutSeconds) + " s)";
    // Exit code as is, or 128 plus the signal number when the child was killed by a signal, as a
    // shell reports it: a timeout kill gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

void writeDataSource(const std::string& name, const testsupport::TdsServerProcess& server) {
    // Appends, so several data sources can build up in the one file; each names the FreeTDS driver
    // registered in SetUp.
    std::ofstream(odbcFolder() / "odbc.ini", std::ios::app)
        << "[" << name << "]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=" << server.port()
        << "\nTDS_Version=7.4\nClientCharset=UTF-8\nDatabase=QOR\n";
}

RawClient::RawClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Always the loopback address, so the server must be reachable on 127.0.0.1.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is closed before throwing, since the destructor will not run for an unfinished
    // constructor.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
}

RawClient::~RawClient() {
    ::close(fd_);
}

bool RawClient::send(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return, reported as false.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the timeout, the peer's close, or, with firstOnly, the first chunk; closed_ stays
// set, so later calls return nothing at once.
std::vector<std::uint8_t> RawClient::receive(int timeoutMs, bool firstOnly) {
    std::vector<std::uint8_t> bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!closed_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        // Timeout or a poll error ends the read with what has arrived so far.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        std::uint8_t buffer[4096];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // recv returning 0 means the peer closed; an error is treated the same way.
        if (n <= 0) {
            closed_ = true;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
        // The first chunk may be only part of the reply; callers only look for one byte in it.
        if (firstOnly) break;
    }
    return bytes;
}

bool RawClient::closedByServer(int timeoutMs) {
    // Returns false if the server keeps the socket open for the whole timeout; any data received
    // is discarded.
    receive(timeoutMs);
    return closed_;
}

std::vector<std::uint8_t> packet(std::uint8_t type, const std::vector<std::uint8_t>& payload,
                                 bool endOfMessage) {
    // The length counts the 8-byte header too; it is stored big-endian, unlike the payload's own
    // fields, and lengths above 65535 would wrap.
    std::size_t length = payload.size() + 8;
    std::vector<std::uint8_t> out(length, 0);
    out[0] = type;
    // Status 1 marks the last packet of a message.
    out[1] = endOfMessage ? 1 : 0;
    out[2] = static_cast<std::uint8_t>(length >> 8 & 0xFF);
    out[3] = static_cast<std::uint8_t>(length & 0xFF);
    // The SPID bytes and the window byte stay zero.
    out[6] = 1;  // packet id
    std::copy(payload.begin(), payload.end(), out.begin() + 8);
    return out;
}

std::vector<std::uint8_t> preLoginPacket(std::uint8_t encryption) {
    // VERSION (6 bytes) and ENCRYPTION (1 byte), then the terminator.
    std::vector<std::uint8_t> payload = {0x00, 0,    11, 0, 6, 0x01, 0, 17, 0,
                                         1,    0xFF, 9,  0, 0, 0,    0, 0,  encryption};
    return packet(0x12, payload);
}

std::vector<std::uint8_t> loginPacket() {
    const std::string host = "rawhost", user = kLogin, app = "raw", serverName = "127.0.0.1",
                      library = "raw", database = "QOR";
    std::vector<std::uint8_t> password;
    // Each password character becomes a UTF-16LE byte pair, and each byte then has its nibbles
    // swapped and is XORed with 0xA5: 's' (0x73) becomes 0x37, then 0x92, and its zero byte
    // becomes 0xA5.
    for (char c : std::string(kPassword)) {
        for (std::uint8_t b : {static_cast<std::uint8_t>(c), std::uint8_t(0)}) {
            std::uint8_t swapped = static_cast<std::uint8_t>((b << 4 | b >> 4) & 0xFF);
            password.push_back(static_cast<std::uint8_t>(swapped ^ 0xA5));
        }
    }
    // Size of the fixed part: 36 bytes of leading fields, 9 offset and length pairs (36), the
    // 6-byte client id, 3 more pairs (12) and the 4-byte long SSPI length, 36 + 36 + 6 + 12 + 4 =
    // 94.
    constexpr std::size_t kFixed = 94;
    std::vector<std::uint8_t> data;
    // Lengths are in characters, not bytes, as the LOGIN7 offset table expects.
    std::vector<std::pair<std::size_t, std::size_t>> fields;  // offset, characters
    auto text = [&](const std::string& s) {
        // Offsets count from the start of the payload, which is why the fixed part's size is added
        // to the position in data.
        fields.push_back({kFixed + data.size(), s.size()});
        putUtf16(data, s);
    };
    text(host);
    text(user);
    // The password is already encoded, so its character count is half its byte count.
    fields.push_back({kFixed + data.size(), password.size() / 2});
    data.insert(data.end(), password.begin(), password.end());
    text(app);
    text(serverName);
    // An empty extension slot sits between the server name and the library, keeping the fields in
    // LOGIN7 order.
    fields.push_back({kFixed + data.size(), 0});  // extension: none
    text(library);
    // An empty language still needs an entry: the current end of data with length 0.
    text("");  // language
    text(database);

    std::vector<std::uint8_t> payload;
    // The first field is the total length of the login payload, fixed part plus variable data.
    put32(payload, static_cast<std::uint32_t>(kFixed + data.size()));
    put32(payload, 0x74000004);  // TDS 7.4
    put32(payload, 4096);        // packet size
    put32(payload, 0);           // client program version
    put32(payload, static_cast<std::uint32_t>(::getpid()));
    put32(payload, 0);                                  // connection id
    payload.insert(payload.end(), {0xE0, 0x03, 0, 0});  // option flags, type flags
    put32(payload, 0);                                  // time zone
    put32(payload, 0x0409);                             // LCID
    // The pairs are written in the order the text lambda recorded them, which must match the
    // LOGIN7 field order.
    for (auto [offset, length] : fields) {
        put16(payload, offset);
        put16(payload, length);
    }
    payload.insert(payload.end(), {0, 0, 0, 0, 0, 0});  // client id
    // The three unused fields point at the end of the data with length 0.
    for (int i = 0; i < 3; ++i) {                       // SSPI, attach file, new password
        put16(payload, kFixed + data.size());
        put16(payload, 0);
    }
    put32(payload, 0);  // long SSPI
    payload.insert(payload.end(), data.begin(), data.end());
    // Type 0x10 is the TDS login packet type.
    return packet(0x10, payload);
}

std::vector<std::string> logLines(const testsupport::TdsServerProcess& server,
                                  const std::string& text) {
    std::vector<std::string> lines;
    // Reads the whole log on every call and keeps the matching lines in their logged order.
    std::istringstream in(server.log());
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
}

}  // namespace tdsnettest
