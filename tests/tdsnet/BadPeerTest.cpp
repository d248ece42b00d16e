// Peers that break the protocol: each is answered or disconnected with a log line, the
// server stays up, and the next good client is served.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>

#include "TdsNetSupport.h"
#include "db/Connection.h"

namespace tdsnettest {
namespace {

class BadPeerTest : public testing::Test {
  protected:
    BadPeerTest()
        : database(makeDatabase(scratch.path())),
          server(database,
                 {"--login-timeout", "3", "--read-timeout", "1", "--max-connections", "50"}) {}

    // A real client logs in and runs a query, and the server is still the same process.
    static void expectGoodClientServed(testsupport::TdsServerProcess& server) {
        ASSERT_TRUE(server.running()) << server.log();
        db::Connection conn;
        conn.open(server.connectionString(kLogin, kPassword));
        db::BatchResult r = conn.execute("SELECT name FROM student WHERE id = 3");
        ASSERT_EQ(r.resultSets.size(), 1u);
        EXPECT_EQ(std::get<std::string>(r.resultSets[0].rows.at(0).at(0)), "Ёлкина Анна");
    }

    Scratch scratch;
    std::filesystem::path database;
    testsupport::TdsServerProcess server;
};

struct BadPeer {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* logged;  // in the line that closes the connection
};

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pre-login messages may not grow past 1 MiB: 300 packets of 4 KiB without an end.
std::vector<std::uint8_t> endlessPreLogin() {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> body(4088, 0x41);
    for (int i = 0; i < 300; ++i) bytes = bytes + packet(0x12, body, false);
    return bytes;
}

TEST_F(BadPeerTest, EachIsDisconnectedWithALogLineAndTheServerGoesOn) {
    const BadPeer peers[] = {
        {"garbage", std::vector<std::uint8_t>(64, 0xFF), "protocol error"},
        {"length below the header",
         {0x12, 0x01, 0x00, 0x04, 0, 0, 1, 0},
         "shorter than its header"},
        {"length above the packet size",
         {0x12, 0x01, 0xFF, 0xFF, 0, 0, 1, 0, 1, 2, 3},
         "exceeds the packet size"},
        // The header promises 200 bytes, 30 come, the rest never.
        {"truncated packet",
         {0x12, 0x01, 0x00, 0xC8, 0, 0, 1, 0, 0, 0, 11, 0, 6, 1, 0,
          17,   0,    1,    0xFF, 9, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0},
         "too slow: a message left unfinished"},
        {"a request before PRELOGIN", packet(0x01, {0x41, 0x00}), "first message is not PRELOGIN"},
        {"a request before the login", preLoginPacket() + packet(0x01, {0x41, 0x00}),
         "request came before the login"},
        {"PRELOGIN and then no login", preLoginPacket(), "no login within 3 s"},
        {"a message without end", endlessPreLogin(), "protocol error"},
    };
    for (const BadPeer& peer : peers) {
        SCOPED_TRACE(peer.name);
        std::size_t before = logLines(server, peer.logged).size();
        RawClient client(server.port());
        client.send(peer.bytes);
        EXPECT_TRUE(client.closedByServer(6000));
        // The close is logged as it happens; give the log a moment to reach the file.
        for (int i = 0; i < 50 && logLines(server, peer.logged).size() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(logLines(server, peer.logged).size(), before + 1) << server.log();
    }
    expectGoodClientServed(server);
}

TEST_F(BadPeerTest, PreLoginIsAnsweredInOnePacket) {
    RawClient client(server.port());
    ASSERT_TRUE(client.send(preLoginPacket()));
    std::vector<std::uint8_t> reply = client.receive(5000, true);
    ASSERT_GE(reply.size(), 8u);
    EXPECT_EQ(reply[0], 0x04);         // a tabular result
    EXPECT_EQ(reply[1] & 0x01, 0x01);  // that ends its message
    EXPECT_EQ(std::size_t(reply[2]) << 8 | reply[3], reply.size());
}

TEST_F(BadPeerTest, AThousandConnectionsAtOnceAreAnsweredOrRefused) {
    // A thousand descriptors: more than some systems give a process unless it asks.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < 1100 && files.rlim_max >= 1100) {
        files.rlim_cur = files.rlim_max;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    // A login time-out longer than the test, so no connection leaves early and makes room.
    testsupport::TdsServerProcess crowded(database,
                                          {"--max-connections", "50", "--login-timeout", "120"});
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 1000; ++i) clients.push_back(std::make_unique<RawClient>(crowded.port()));
    int answered = 0, refused = 0;
    for (auto& client : clients) {
        if (!client->send(preLoginPacket())) {
            ++refused;
            continue;
        }
        std::vector<std::uint8_t> reply = client->receive(5000, true);
        if (!reply.empty() && reply[0] == 0x04)
            ++answered;
        else if (client->closedByServer(5000))
            ++refused;
    }
    // Every connection got an answer or was closed: none left hanging.
    EXPECT_EQ(answered + refused, 1000);
    EXPECT_EQ(answered, 50);
    EXPECT_EQ(logLines(crowded, "connections open, the limit").size(), 950u);
    clients.clear();
    expectGoodClientServed(crowded);
}

}  // namespace
}  // namespace tdsnettest
