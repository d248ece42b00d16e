#pragma once

// One client's conversation with the embedded server over TDS 7.4, after the transport
// has reassembled its messages: PRELOGIN, LOGIN7, SQL batches, remote procedure calls,
// transaction-manager requests and ATTENTION.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tds/MessageReader.h"
#include "tds/Packet.h"
#include "tds/ProtocolError.h"

namespace tds {

// What the server was started with; the same for every connection.
struct ServerOptions {
    std::string databasePath;
    std::string serverName = "QOR28";     // in LOGINACK and ERROR tokens
    bool tlsAvailable = false;            // a certificate was given
    bool tlsRequired = false;             // every client must encrypt the whole session
    std::uint32_t maxPacketSize = 32767;  // larger requests in LOGIN7 are lowered to it
    std::size_t maxMessageSize = 64
                                 << 20;  // a client message (all its packets) above it: disconnect
    bool defaultNoCount = false;         // as SQL Server's "user options" NOCOUNT bit
    bool xactAbortDefault = false;
    int compatibilityLevel = 130;
};

// What PRELOGIN agreed about encryption, for the transport.
enum class Encryption { None, LoginOnly, Full };

class Session {
  public:
    explicit Session(const ServerOptions& options);
    ~Session();  // rolls back an open transaction, closes the engine
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // PRELOGIN: the reply payload (type 0x04 message) and the agreed encryption.
    struct PreLoginReply {
        std::vector<std::uint8_t> payload;
        Encryption encryption;
    };
    PreLoginReply preLogin(std::span<const std::uint8_t> payload);

    // Any other message: the reply message payload (type 0x04, to be packetized with
    // packetSize()), possibly empty (nothing to send). LOGIN7 is checked by the engine's
    // logins; a refused login answers ERROR 18456 + DONE(error) and loggedIn() stays false,
    // after which the transport closes the connection. Throws ProtocolError on garbage.
    std::vector<std::uint8_t> handle(PacketType type, std::span<const std::uint8_t> payload);

    // Thread-safe: ATTENTION arrived while handle() runs on another thread. The running
    // request stops; the reply handle() returns then ends with DONE(ATTN).
    void cancel();
    // ATTENTION arrived when no request was running: the reply to send (DONE with ATTN).
    std::vector<std::uint8_t> attentionAck();

    bool loggedIn() const;
    const std::string& login() const;  // "" before login
    std::uint32_t packetSize() const;  // negotiated in LOGIN7 (4096 before)

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tds
