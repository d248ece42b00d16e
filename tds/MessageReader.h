#pragma once

// Reassembles a client's messages from the bytes of its packets.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "tds/Packet.h"

namespace tds {

struct Message {
    PacketType type = PacketType::SqlBatch;
    std::vector<std::uint8_t> payload;
    bool resetConnection = false;
};

// Throws ProtocolError on a packet length < 8 or > the packet size, an unknown packet
// type, a type change inside a message, a message over maxMessageSize. An ATTENTION
// packet comes out as a message of its own and drops a half-received request.
class MessageReader {
  public:
    explicit MessageReader(std::size_t maxPacketSize, std::size_t maxMessageSize);
    void setMaxPacketSize(std::size_t size) { maxPacketSize_ = size; }
    // Feeds bytes; returns how many were used (all of them).
    std::size_t feed(std::span<const std::uint8_t> bytes);
    // A complete message, if one is ready.
    std::optional<Message> next();

  private:
    void headerComplete();
    void packetComplete();

    std::size_t maxPacketSize_;
    std::size_t maxMessageSize_;
    std::uint8_t header_[kPacketHeaderSize] = {};
    std::size_t headerFill_ = 0;
    std::size_t bodyLeft_ = 0;  // payload bytes of the current packet still to come
    bool inMessage_ = false;
    Message current_;
    std::deque<Message> ready_;
};

}  // namespace tds
