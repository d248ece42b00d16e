#pragma once

// Stand-in for the protocol library's session interface, so the transport builds before
// the protocol library lands; replaced by the real header on merge.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tds {

enum class PacketType : std::uint8_t {
    SqlBatch = 0x01,
    Rpc = 0x03,
    TabularResult = 0x04,
    Attention = 0x06,
    BulkLoad = 0x07,
    TransactionManager = 0x0E,
    Login7 = 0x10,
    Sspi = 0x11,
    PreLogin = 0x12,
};

struct ServerOptions {
    std::string databasePath;
    std::string serverName = "QOR28";
    bool tlsAvailable = false;
    bool tlsRequired = false;
    std::uint32_t maxPacketSize = 32767;
    std::size_t maxMessageSize = 64 << 20;
    bool defaultNoCount = false;
    bool xactAbortDefault = false;
    int compatibilityLevel = 130;
};

enum class Encryption { None, LoginOnly, Full };

class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Message {
    PacketType type = PacketType::SqlBatch;
    std::vector<std::uint8_t> payload;
    bool resetConnection = false;
};

class MessageReader {
  public:
    explicit MessageReader(std::size_t maxPacketSize, std::size_t maxMessageSize);
    void setMaxPacketSize(std::size_t size) { maxPacketSize_ = size; }
    std::size_t feed(std::span<const std::uint8_t> bytes);
    std::optional<Message> next();

  private:
    std::size_t maxPacketSize_;
    std::size_t maxMessageSize_;
    std::vector<std::uint8_t> buffer_;
    std::optional<Message> partial_;
    std::vector<Message> ready_;
};

std::vector<std::uint8_t> packetize(PacketType type, std::span<const std::uint8_t> payload,
                                    std::size_t packetSize);

class Session {
  public:
    explicit Session(const ServerOptions& options);
    ~Session();

    struct PreLoginReply {
        std::vector<std::uint8_t> payload;
        Encryption encryption;
    };
    PreLoginReply preLogin(std::span<const std::uint8_t> payload);
    std::vector<std::uint8_t> handle(PacketType type, std::span<const std::uint8_t> payload);
    void cancel();
    std::vector<std::uint8_t> attentionAck();
    bool loggedIn() const { return false; }
    const std::string& login() const { return login_; }
    std::uint32_t packetSize() const { return 4096; }

  private:
    ServerOptions options_;
    std::string login_;
};

}  // namespace tds
