// The qor28-server program: what it refuses to start with, its clean end on SIGTERM, its
// count of requests per connection, and TLS through FreeTDS and against a clear-text
// client where TLS is required.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TdsNetSupport.h"
#include "db/Connection.h"
#include "db/Error.h"

namespace tdsnettest {
namespace {

using db::Value;

// A SQL batch message: ALL_HEADERS with the transaction descriptor 0, then the text.
std::vector<std::uint8_t> batchPacket(const std::string& ascii) {
    // These 22 bytes are the ALL_HEADERS block, used as they stand; the batch text follows them.
    std::vector<std::uint8_t> payload = {22, 0, 0, 0, 18, 0, 0, 0, 2, 0, 0,
                                         0,  0, 0, 0, 0,  0, 0, 1, 0, 0, 0};
    // Each character becomes its byte followed by a zero byte, which is UTF-16LE only for ASCII
    // text.
    for (char c : ascii) {
        payload.push_back(static_cast<std::uint8_t>(c));
        payload.push_back(0);
    }
    // One packet of type 0x01, the TDS SQL batch, carries the whole message.
    return packet(0x01, payload);
}

bool contains(const std::vector<std::uint8_t>& bytes, std::uint8_t token) {
    // Looks for the byte anywhere in the reply, not at a token boundary, so it is a loose check
    // for a token's presence.
    return std::find(bytes.begin(), bytes.end(), token) != bytes.end();
}

// The log lines that contain `text`, once there are `count` of them (or 2 s have passed).
std::vector<std::string> waitForLog(const testsupport::TdsServerProcess& server,
                                    const std::string& text, std::size_t count = 1) {
    // Re-reads the whole log up to 100 times with 20 ms pauses, about 2 s in all, and stops as
    // soon as enough lines match.
    for (int i = 0; i < 100 && logLines(server, text).size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // May return fewer than `count` lines when time ran out; the caller's size check reports that.
    return logLines(server, text);
}

TEST(ServerProgramTest, RefusesToStartWithAClearMessage) {
    Scratch scratch;
    std::string db = makeDatabase(scratch.path()).string();
    // Each case pairs a command line with a fragment that the refusal message must contain.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{db, "--listen", "0.0.0.0:0"}, "needs --tls-cert and --tls-key"},
        {{db, "--listen", "127.0.0.1:99999"}, "is not a number 0-65535"},
        {{db, "--listen", "example.org:1433"}, "is not an IP address"},
        {{db, "--tls-cert", (scratch.path() / "none.crt").string()}, "go together"},
        {{db, "--tls-cert", (scratch.path() / "none.crt").string(), "--tls-key",
          (scratch.path() / "none.key").string()},
         "cannot load the certificate"},
        {{db, "--max-connections", "0"}, "--max-connections needs a number"},
        {{(scratch.path() / "missing.db").string()}, "does not exist"},
        {{db, "--frobnicate"}, "unknown option --frobnicate"},
    };
    for (const auto& c : cases) {
        // The server program's own path comes first, as execv needs it.
        std::vector<std::string> argv = {testsupport::TdsServerProcess::program()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // No input and a 10 s limit, so a server that starts anyway is killed rather than hanging
        // the test.
        CommandResult r = runCommand(argv, {}, 10);
        // Every refusal is expected to end with exit status 2.
        EXPECT_EQ(r.status, 2) << c.message << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // The server must refuse before it reports listening on any address.
        EXPECT_EQ(r.output.find("listening on"), std::string::npos) << r.output;
    }
}

TEST(ServerProgramTest, SigtermRollsBackOpenTransactionsAndEndsCleanly) {
    Scratch scratch;
    std::filesystem::path db = makeDatabase(scratch.path());
    {
        testsupport::TdsServerProcess server(db);
        db::Connection conn;
        conn.open(server.connectionString(kLogin, kPassword));
        // Runs outside any transaction, so this row is committed at once.
        conn.execute("INSERT INTO note (student, body) VALUES (1, N'committed')");
        conn.beginTransaction();
        // This row sits in the transaction that is still open when the server is stopped.
        conn.execute("INSERT INTO note (student, body) VALUES (1, N'open')");
        // stop's result, expected 0, is taken as the clean end.
        EXPECT_EQ(server.stop(), 0) << server.log();
        EXPECT_EQ(waitForLog(server, "server stopping").size(), 1u) << server.log();
        EXPECT_EQ(logLines(server, "stopped").size(), 1u) << server.log();
    }
    testsupport::TdsServerProcess again(db);
    db::Connection conn;
    conn.open(again.connectionString(kLogin, kPassword));
    db::BatchResult r = conn.execute("SELECT body FROM note ORDER BY id");
    ASSERT_EQ(r.resultSets.size(), 1u);
    // Only the committed row is left; the row of the open transaction was rolled back.
    EXPECT_EQ(r.resultSets[0].rows, (std::vector<std::vector<Value>>{{std::string("committed")}}));
}

TEST(ServerProgramTest, EachConnectionLogsItsLoginAndRequestCount) {
    Scratch scratch;
    testsupport::TdsServerProcess server(makeDatabase(scratch.path()));
    {
        // A raw client sends only the three batches after the login, so the logged request count
        // is known exactly.
        RawClient client(server.port());
        ASSERT_TRUE(client.send(preLoginPacket()));
        // With firstOnly set, receive returns after the first chunk read, not the whole reply.
        ASSERT_FALSE(client.receive(5000, true).empty());
        ASSERT_TRUE(client.send(loginPacket()));
        EXPECT_TRUE(contains(client.receive(5000, true), 0xAD)) << server.log();  // LOGINACK
        for (const char* sql : {"SELECT 1", "SELECT 2", "SELECT 3"}) {
            ASSERT_TRUE(client.send(batchPacket(sql)));
            EXPECT_TRUE(contains(client.receive(5000, true), 0xFD));  // DONE
        }
    }
    // Three requests: the PRELOGIN and the login are not counted.
    std::vector<std::string> closed = waitForLog(server, "closed: login 'tester', 3 requests");
    EXPECT_EQ(closed.size(), 1u) << server.log();
    // One opened line shows the server saw a single connection.
    EXPECT_EQ(logLines(server, "opened").size(), 1u) << server.log();
}

class TlsTest : public testing::Test {
  protected:
    // scratch is declared before certificate and db, so its folder exists when both are made
    // inside it.
    TlsTest() : certificate(makeCertificate(scratch.path())), db(makeDatabase(scratch.path())) {}

    Scratch scratch;
    std::pair<std::string, std::string> certificate;
    std::filesystem::path db;
};

TEST_F(TlsTest, FreeTdsEncryptsTheWholeSession) {
    testsupport::TdsServerProcess server(
        db, {"--tls-cert", certificate.first, "--tls-key", certificate.second});
    // A 20000-character parameter makes the request far larger than the small SELECT, so
    // encryption is checked on long traffic too.
    const std::string longText(20000, 'z');
    // The driver's default asks for no encryption; the server requires it, and the
    // driver follows. Asked for explicitly, the same.
    for (const std::string& extra : {std::string(), std::string(";Encryption=require")}) {
        SCOPED_TRACE(extra);
        db::Connection conn;
        // The connection string is spelled out here, not taken from server.connectionString, so
        // that the Encryption keyword can be appended.
        conn.open(
            "Provider=SQLOLEDB.1;Initial Catalog=QOR;Data Source=\"odbc:DRIVER=FreeTDS;"
            "SERVER=127.0.0.1;PORT=" +
            std::to_string(server.port()) +
            ";TDS_Version=7.4;ClientCharset=UTF-8;UID=tester;PWD=secret;DATABASE=QOR" + extra +
            "\"");
        db::BatchResult r = conn.execute("SELECT name FROM student WHERE id = 1");
        EXPECT_EQ(r.resultSets.at(0).rows.at(0).at(0), Value{std::string("Иванов Иван")});
        std::vector<Value> params = {longText};
        EXPECT_EQ(conn.execute("SELECT ?", params).resultSets.at(0).rows.at(0).at(0),
                  Value{longText});
    }
    // One TLS close line is expected per loop pass, two in all.
    EXPECT_EQ(waitForLog(server, "closed: login 'tester' (TLS), ", 2).size(), 2u) << server.log();
}

TEST_F(TlsTest, ClearTextLoginIsRefusedWhereTlsIsRequired) {
    // The same clear-text login is let in by a server without a certificate...
    {
        testsupport::TdsServerProcess plain(db);
        RawClient client(plain.port());
        ASSERT_TRUE(client.send(preLoginPacket()));
        ASSERT_FALSE(client.receive(5000, true).empty());
        ASSERT_TRUE(client.send(loginPacket()));
        EXPECT_TRUE(contains(client.receive(5000, true), 0xAD)) << plain.log();
    }
    // ...and refused by one that requires TLS, which goes on serving: after a PRELOGIN
    // that could encrypt (the server asks for it, the client logs in in clear anyway),
    // and at once after one that cannot.
    testsupport::TdsServerProcess server(
        db, {"--tls-cert", certificate.first, "--tls-key", certificate.second});
    {
        RawClient client(server.port());
        // 0x00 in the PRELOGIN encryption field is the value the existing comment calls one that
        // could encrypt.
        ASSERT_TRUE(client.send(preLoginPacket(0x00)));
        ASSERT_FALSE(client.receive(5000, true).empty());
        // The send's result is not asserted; only the server's close that follows is checked.
        client.send(loginPacket());
        // closedByServer reads and throws away anything the server sends, and is true only if the
        // server closes within 3 s.
        EXPECT_TRUE(client.closedByServer(3000));
        EXPECT_EQ(waitForLog(server, "clear-text login refused").size(), 1u) << server.log();
    }
    {
        RawClient client(server.port());
        // No reply is read here; the server is expected to close straight after this PRELOGIN.
        ASSERT_TRUE(client.send(preLoginPacket(0x02)));
        EXPECT_TRUE(client.closedByServer(3000));
        EXPECT_EQ(waitForLog(server, "cannot encrypt").size(), 1u) << server.log();
    }
    EXPECT_TRUE(server.running());
}

TEST_F(TlsTest, OptionalTlsProtectsTheLoginOfAClientThatAsksForNoEncryption) {
    testsupport::TdsServerProcess server(
        db, {"--tls-cert", certificate.first, "--tls-key", certificate.second, "--tls-optional"});
    db::Connection conn;
    // The default connection string asks for no encryption, and the server started with
    // --tls-optional accepts that.
    conn.open(server.connectionString(kLogin, kPassword));
    EXPECT_EQ(
        conn.execute("SELECT name FROM student WHERE id = 3").resultSets.at(0).rows.at(0).at(0),
        Value{std::string("Ёлкина Анна")});
    conn.close();
    // The log tells a session encrypted only for its login apart from the fully encrypted (TLS)
    // sessions of the tests above.
    EXPECT_EQ(waitForLog(server, "closed: login 'tester' (TLS for the login)").size(), 1u)
        << server.log();
}

}  // namespace
}  // namespace tdsnettest
