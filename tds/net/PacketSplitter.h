#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tds::net {

// Cuts a byte stream into whole TDS packets by their length field, so the connection
// knows where each packet ends: the records that follow the last pre-login packet of a
// TLS handshake are no packet, and a message left half-sent marks a slow peer.
// Throws tds::ProtocolError on a length below the header or above maxPacketSize.
class PacketSplitter {
  public:
    explicit PacketSplitter(std::size_t maxPacketSize) : maxPacketSize_(maxPacketSize) {}
    void setMaxPacketSize(std::size_t size) { maxPacketSize_ = size; }

    void feed(std::span<const std::uint8_t> bytes);
    // The next whole packet, header included.
    std::optional<std::vector<std::uint8_t>> next();
    // Bytes fed but not cut into packets, handed back (the buffer is emptied).
    std::vector<std::uint8_t> takeRest();
    // A packet or a message is under way: bytes wait for their packet's end, or the last
    // packet did not end its message.
    bool midMessage() const { return start_ < buffer_.size() || openMessage_; }

  private:
    std::size_t maxPacketSize_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool openMessage_ = false;
};

}  // namespace tds::net
