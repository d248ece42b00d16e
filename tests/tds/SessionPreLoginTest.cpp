// The session's PRELOGIN answer: encryption agreed as the server was started.

#include <gtest/gtest.h>

#include "tds/PreLogin.h"
#include "tds/Session.h"
#include "tests/tds/TdsTestClient.h"

namespace {

TEST(PreLogin, AnswersEncryptionAsTheServerWasStarted) {
    struct Case {
        bool available, required;
        std::uint8_t asked, answered;
        tds::Encryption agreed;
    };
    // Each row gives TLS available, TLS required, the ENCRYPTION byte the client sends, the byte
    // the server must answer and the encryption the session records. Without TLS every request is
    // answered 0x02. With TLS required every request is answered 0x03 and fully encrypted.
    // Otherwise 0x00 gives login-only encryption, 0x01 or 0x03 gives full encryption, and 0x02
    // gives none.
    const Case cases[] = {
        {false, false, 0x00, 0x02, tds::Encryption::None},
        {false, false, 0x01, 0x02, tds::Encryption::None},
        {true, false, 0x00, 0x00, tds::Encryption::LoginOnly},
        {true, false, 0x01, 0x01, tds::Encryption::Full},
        {true, false, 0x03, 0x01, tds::Encryption::Full},
        {true, false, 0x02, 0x02, tds::Encryption::None},
        {true, true, 0x00, 0x03, tds::Encryption::Full},
        {true, true, 0x01, 0x03, tds::Encryption::Full},
    };
    for (const auto& c : cases) {
        tds::ServerOptions options;
        options.tlsAvailable = c.available;
        options.tlsRequired = c.required;
        tds::Session session(options);
        const auto reply = session.preLogin(tdstest::preLogin(c.asked));
        const auto parsed = tds::parsePreLogin(reply.payload);
        ASSERT_TRUE(parsed.encryption);
        EXPECT_EQ(static_cast<int>(*parsed.encryption), c.answered)
            << "tls " << c.available << c.required << " asked " << int(c.asked);
        EXPECT_EQ(reply.encryption, c.agreed);
        // Every answer carries the same version and no MARS, whatever the options are.
        EXPECT_EQ(parsed.version, 0x1C000000u);
        EXPECT_FALSE(parsed.mars);
    }
    // a client that cannot encrypt where the server insists is refused
    tds::ServerOptions strict;
    strict.tlsAvailable = strict.tlsRequired = true;
    tds::Session session(strict);
    EXPECT_THROW(session.preLogin(tdstest::preLogin(0x02)), tds::ProtocolError);
}

}  // namespace
