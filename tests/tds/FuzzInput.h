#pragma once

// One fuzz input through the protocol: the bytes are a client's packet stream; each
// message it makes goes to a session as the transport would hand it over (PRELOGIN and
// LOGIN7 to a fresh session, everything else to one logged-in session on a scratch
// database). ProtocolError is the expected answer to garbage; anything else escaping,
// a crash or a sanitizer report is a finding. Shared by the fuzz target and the test
// that replays its findings.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "server/Engine.h"
#include "tds/MessageReader.h"
#include "tds/Session.h"
#include "tests/tds/TdsTestClient.h"

namespace tdsfuzz {

inline tds::ServerOptions scratchOptions() {
    static const tds::ServerOptions options = [] {
        auto dir = std::filesystem::temp_directory_path() / "qor28_fuzz_tds";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        tds::ServerOptions o;
        o.databasePath = (dir / "fuzz.db").string();
        server::Engine::create(o.databasePath, "teacher", "secret");
        auto engine = server::Engine::open(o.databasePath, "teacher", "secret");
        engine->execute(
            "CREATE TABLE t (a int IDENTITY(1,1) PRIMARY KEY, b nvarchar(10), c datetime, "
            "d float, e varchar(20))\n"
            "INSERT INTO t (b, c, d, e) VALUES (N'Иванов', '2024-12-25', 1.5, 'x'), "
            "(NULL, NULL, NULL, NULL)");
        o.maxPacketSize = 4096;
        o.maxMessageSize = 1 << 16;
        return o;
    }();
    return options;
}

inline tds::Session& loggedInSession() {
    static std::unique_ptr<tds::Session> session = [] {
        auto s = std::make_unique<tds::Session>(scratchOptions());
        s->preLogin(tdstest::preLogin(0x00));
        s->handle(tds::PacketType::Login7, tdstest::login7({}));
        return s;
    }();
    return *session;
}

inline void runInput(std::span<const std::uint8_t> data) {
    const tds::ServerOptions& options = scratchOptions();
    tds::Session& session = loggedInSession();
    tds::MessageReader reader(options.maxPacketSize, options.maxMessageSize);
    try {
        reader.feed(data);
    } catch (const tds::ProtocolError&) {
    }
    while (auto m = reader.next()) {
        try {
            switch (m->type) {
                case tds::PacketType::PreLogin: {
                    tds::Session fresh(options);
                    fresh.preLogin(m->payload);
                    break;
                }
                case tds::PacketType::Login7: {
                    tds::Session fresh(options);
                    fresh.handle(m->type, m->payload);
                    break;
                }
                default:
                    session.handle(m->type, m->payload);
            }
        } catch (const tds::ProtocolError&) {
        }
    }
    // a transaction the input left open must not hold the next input's
    try {
        session.handle(tds::PacketType::SqlBatch, tdstest::sqlBatch("IF @@TRANCOUNT > 0 ROLLBACK"));
    } catch (const tds::ProtocolError&) {
    }
}

}  // namespace tdsfuzz
