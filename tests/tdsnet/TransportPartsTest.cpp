// The transport's small parts on their own: the listen address, and the cutting of a byte
// stream into packets (which tells the handshake's last packet from the TLS records after
// it, and a half-sent message from an idle connection).

#include <gtest/gtest.h>

#include "tds/Session.h"
#include "tds/net/ListenAddress.h"
#include "tds/net/PacketSplitter.h"

namespace tdsnettest {
namespace {

using tds::net::ListenAddress;
using tds::net::PacketSplitter;

TEST(ListenAddressTest, ReadsAddressAndPort) {
    const struct {
        const char* text;
        const char* host;
        std::uint16_t port;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:1500", "127.0.0.1", 1500, true},
        {"127.0.0.2", "127.0.0.2", 1433, true},
        {"localhost:0", "localhost", 0, true},
        {"[::1]:1433", "::1", 1433, true},
        {"::1", "::1", 1433, true},
        {"0.0.0.0:1433", "0.0.0.0", 1433, false},
        {"192.168.1.20:1433", "192.168.1.20", 1433, false},
        {"[::]:5000", "::", 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ListenAddress a = ListenAddress::parse(c.text);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.isLoopback(), c.loopback);
    }
    EXPECT_EQ(ListenAddress::parse("[::1]:7").text(), "[::1]:7");
    EXPECT_EQ(ListenAddress::parse("10.0.0.1:7").text(), "10.0.0.1:7");
}

TEST(ListenAddressTest, RefusesWhatIsNoAddress) {
    for (const char* text :
         {"", ":1433", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:12x", "127.0.0.1:-1",
          "127.0.0.1: 80", "server.example:1433", "[::1", "[::1]x", "999.1.1.1:1"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ListenAddress::parse(text), std::invalid_argument);
    }
}

std::vector<std::uint8_t> header(std::uint8_t status, std::size_t length) {
    return {0x12,
            status,
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length & 0xFF),
            0,
            0,
            1,
            0};
}

TEST(PacketSplitterTest, CutsWholePacketsAndKeepsWhatFollows) {
    PacketSplitter splitter(4096);
    std::vector<std::uint8_t> stream = header(0x00, 10);  // a message's first packet
    stream.insert(stream.end(), {1, 2});
    std::vector<std::uint8_t> last = header(0x01, 9);  // its last
    last.push_back(3);
    // Fed a byte at a time, nothing comes out before a packet is whole.
    for (std::size_t i = 0; i < stream.size(); ++i) {
        EXPECT_FALSE(splitter.next().has_value());
        splitter.feed(std::span(stream).subspan(i, 1));
    }
    EXPECT_TRUE(splitter.midMessage());
    EXPECT_EQ(splitter.next(), stream);
    EXPECT_TRUE(splitter.midMessage());  // the message has no end yet
    std::vector<std::uint8_t> tail = last;
    tail.insert(tail.end(), {0x16, 0x03, 0x03});  // then a TLS record begins
    splitter.feed(tail);
    EXPECT_EQ(splitter.next(), last);
    EXPECT_TRUE(splitter.midMessage());  // three bytes of no packet yet
    EXPECT_EQ(splitter.takeRest(), (std::vector<std::uint8_t>{0x16, 0x03, 0x03}));
    EXPECT_FALSE(splitter.midMessage());
}

TEST(PacketSplitterTest, RefusesLengthsOutsideTheHeaderAndThePacketSize) {
    for (std::size_t length : {std::size_t{0}, std::size_t{7}, std::size_t{4097}}) {
        SCOPED_TRACE(length);
        PacketSplitter splitter(4096);
        splitter.feed(header(0x01, length));
        EXPECT_THROW(splitter.next(), tds::ProtocolError);
    }
    PacketSplitter larger(4096);
    larger.setMaxPacketSize(8192);
    larger.feed(header(0x01, 4097));
    EXPECT_FALSE(larger.next().has_value());  // allowed now, and waits for its bytes
}

}  // namespace
}  // namespace tdsnettest
