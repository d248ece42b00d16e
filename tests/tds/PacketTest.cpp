// Packets, PRELOGIN and LOGIN7: the framing and the records before a session exists.

#include <gtest/gtest.h>

#include "tds/Login7.h"
#include "tds/MessageReader.h"
#include "tds/PreLogin.h"
#include "tests/tds/TdsTestClient.h"

namespace {

using tdstest::Bytes;

// Builds one packet by hand so framing rules can be broken on purpose. It writes type, status, a
// big-endian length (the body plus the 8-byte header, unless a length is given), a zero 16-bit
// field, packet id 1 and window 0.
Bytes packet(std::uint8_t type, std::uint8_t status, const Bytes& body, std::size_t length = 0) {
    if (length == 0) length = body.size() + 8;
    tdstest::Encoder e;
    e.u8(type).u8(status).u8(static_cast<std::uint8_t>(length >> 8));
    e.u8(static_cast<std::uint8_t>(length & 0xFF)).u16(0).u8(1).u8(0);
    for (auto b : body) e.u8(b);
    return e.b;
}

TEST(MessageReader, ReassemblesAMessageFedByteByByteAcrossPackets) {
    Bytes payload(3000);
    // i * 7 cut to a byte changes from each byte to the next, so a lost, doubled or reordered byte
    // shows up in the comparison.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes wire = tds::packetize(tds::PacketType::SqlBatch, payload, 1000);
    // 3000 bytes in packets of 992: four packets, only the last one EOM
    ASSERT_EQ(wire.size(), 3000u + 4 * 8);
    // Offset 1 of each packet is its status: 0 on the first packet and 1 (end of message) on the
    // fourth. The fourth packet starts at 3 * 1000 because each full packet is 1000 bytes, header
    // included.
    EXPECT_EQ(wire[1], 0);
    EXPECT_EQ(wire[3 * 1000 + 1], 1);

    tds::MessageReader reader(1000, 1 << 20);
    // Feeding one byte at a time checks that partial headers and bodies are kept between calls.
    // next() is asked before every byte, so a message released early fails at that offset.
    for (std::size_t i = 0; i < wire.size(); ++i) {
        EXPECT_FALSE(reader.next()) << "a message came out before its last packet, at " << i;
        reader.feed(std::span(wire).subspan(i, 1));
    }
    auto m = reader.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, tds::PacketType::SqlBatch);
    EXPECT_EQ(m->payload, payload);
    EXPECT_FALSE(reader.next());
}

TEST(MessageReader, AttentionDropsTheHalfSentRequestAndComesOutOnItsOwn) {
    tds::MessageReader reader(4096, 1 << 20);
    // Status 0 marks a packet that is not the last of its message. The attention packet (type 6)
    // after it drops the pending bytes 1, 2, 3, and the complete batch that follows comes out as
    // its own message.
    Bytes wire = packet(0x01, 0x00, {1, 2, 3});  // a batch without its last packet
    const Bytes attention = packet(0x06, 0x01, {});
    wire.insert(wire.end(), attention.begin(), attention.end());
    const Bytes next = packet(0x01, 0x01, {9});
    wire.insert(wire.end(), next.begin(), next.end());
    reader.feed(wire);
    auto a = reader.next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, tds::PacketType::Attention);
    auto b = reader.next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type, tds::PacketType::SqlBatch);
    EXPECT_EQ(b->payload, Bytes{9});
}

TEST(MessageReader, RefusesBrokenFraming) {
    struct Case {
        const char* what;
        Bytes wire;
    };
    // A batch packet not at end of message is followed by an RPC packet, so the type changes
    // inside one message.
    Bytes twoTypes = packet(0x01, 0x00, {1});
    const Bytes rpcPart = packet(0x03, 0x01, {2});
    twoTypes.insert(twoTypes.end(), rpcPart.begin(), rpcPart.end());
    Bytes tooMuch;
    // Three 400-byte bodies make 1200 bytes. That is over the 1000-byte message limit of the
    // readers below, though each packet is far under 4096.
    for (int i = 0; i < 3; ++i) {
        const Bytes part = packet(0x01, i == 2 ? 0x01 : 0x00, Bytes(400, 0x41));
        tooMuch.insert(tooMuch.end(), part.begin(), part.end());
    }
    // Length 7 is shorter than the 8-byte header, 5000 is over the reader's 4096-byte packet size,
    // and 0x55 and 0x04 are types a client may not send.
    const Case cases[] = {
        {"length below the header", packet(0x01, 0x01, {}, 7)},
        {"length over the packet size", packet(0x01, 0x01, Bytes(10), 5000)},
        {"unknown type", packet(0x55, 0x01, {1})},
        {"a reply type from the client", packet(0x04, 0x01, {1})},
        {"type changed inside a message", twoTypes},
        {"message over its limit", tooMuch},
    };
    for (const auto& c : cases) {
        // A new reader for each case, so state left by one case cannot affect the next.
        tds::MessageReader reader(4096, 1000);
        EXPECT_THROW(reader.feed(c.wire), tds::ProtocolError) << c.what;
    }
}

TEST(PreLogin, ReadsTheClientsOptionsAndRefusesATableThatOverruns) {
    const auto request = tds::parsePreLogin(tdstest::preLogin(0x00));
    EXPECT_EQ(request.version, 0x01030000u);
    EXPECT_EQ(request.encryption, tds::EncryptOption::Off);
    EXPECT_EQ(request.threadId, 1234u);
    Bytes broken = tdstest::preLogin(0x00);
    broken[4] = 0x40;  // the VERSION option claims 64 bytes
    EXPECT_THROW(tds::parsePreLogin(broken), tds::ProtocolError);
    // An option table cut off after two bytes is refused as well.
    EXPECT_THROW(tds::parsePreLogin(Bytes{0x00, 0x00}), tds::ProtocolError);
}

TEST(Login7, ReadsEveryFieldAndTheClearPassword) {
    tdstest::LoginFields f;
    f.user = "Иванов";
    f.password = "пароль-1";
    f.database = "QOR";
    f.packetSize = 8192;
    // A round trip through the test client's LOGIN7 builder. The Cyrillic user name and password
    // check that text survives UTF-16, and the password also checks the scrambling.
    const auto login = tds::parseLogin7(tdstest::login7(f));
    EXPECT_EQ(login.tdsVersion, 0x74000004u);
    EXPECT_EQ(login.packetSize, 8192u);
    EXPECT_EQ(login.userName, "Иванов");
    EXPECT_EQ(login.password, "пароль-1");
    EXPECT_EQ(login.database, "QOR");
    EXPECT_EQ(login.hostName, "workstation");
    EXPECT_EQ(login.appName, "qor28-test");
    EXPECT_EQ(login.serverName, "localhost");
    EXPECT_EQ(login.libraryName, "qor28-test-client");
    EXPECT_EQ(login.clientLcid, 0x0419u);
    // The feature extension list must hold exactly one entry, the UTF-8 feature.
    EXPECT_EQ(login.features, std::vector<std::uint8_t>{tds::kFeatureUtf8});
    EXPECT_FALSE(login.integratedSecurity);
}

// Worked out: 0x16 XOR 0xA5 is 0xB3 and 0x00 XOR 0xA5 is 0xA5, the two bytes given here.
TEST(Login7, PasswordObfuscationIsUndoneBytewise) {
    // 'a' (0x61 0x00) is sent as nibbles swapped (0x16 0x00) XOR 0xA5
    EXPECT_EQ(tds::deobfuscatePassword(Bytes{0xB3, 0xA5}), "a");
}

TEST(Login7, RefusesFieldsOutsideTheRecord) {
    const Bytes good = tdstest::login7({});
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    // Each case changes one byte of a valid record. Byte 1 lies in the total length, bytes 40 and
    // 42 are the user name's offset and length, and the last byte lies past the 94-byte fixed part
    // plus two bytes per character of five strings (43 characters, so byte 180).
    const Case cases[] = {
        {"record length over the message", 1, 0x7F},
        {"user name beyond the record", 40, 0xFF},
        {"user name length beyond the record", 42, 0xF0},
        {"feature list offset beyond the record", 94 + 2 * (11 + 7 + 6 + 10 + 9), 0xFF},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        bad[c.at] = c.value;
        EXPECT_THROW(tds::parseLogin7(bad), tds::ProtocolError) << c.what;
    }
    // A record cut at 60 bytes ends inside the 94-byte fixed part.
    EXPECT_THROW(tds::parseLogin7(Bytes(good.begin(), good.begin() + 60)), tds::ProtocolError);
}

}  // namespace
