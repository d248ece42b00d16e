/*
 * Checks the packet type bytes that come from a client, and splits an outgoing payload into TDS
 * packets, each with an 8-byte header.
 */
#include "tds/Packet.h"

#include <algorithm>

namespace tds {

bool isClientPacketType(std::uint8_t type) {
    // The cast accepts any byte; a value outside the enum falls out of the switch and returns
    // false, and so does the server-side TabularResult.
    switch (static_cast<PacketType>(type)) {
        case PacketType::SqlBatch:
        case PacketType::Rpc:
        case PacketType::Attention:
        case PacketType::BulkLoad:
        case PacketType::TransactionManager:
        case PacketType::Login7:
        case PacketType::Sspi:
        case PacketType::PreLogin:
            return true;
        case PacketType::TabularResult:
            return false;
    }
    return false;
}

std::vector<std::uint8_t> packetize(PacketType type, std::span<const std::uint8_t> payload,
                                    std::size_t packetSize) {
    // The size is clamped to between kMinPacketSize and 65535, because the header's length field
    // holds 16 bits.
    packetSize = std::clamp<std::size_t>(packetSize, kMinPacketSize, 65535);
    const std::size_t room = packetSize - kPacketHeaderSize;
    // Example: 10000 bytes at packet size 4096 gives room 4088 and 3 packets carrying 4088, 4088
    // and 1824 payload bytes. An empty payload still makes one header-only packet.
    const std::size_t packets = payload.empty() ? 1 : (payload.size() + room - 1) / room;
    std::vector<std::uint8_t> out;
    out.reserve(payload.size() + packets * kPacketHeaderSize);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < packets; ++i) {
        const std::size_t n = std::min(room, payload.size() - pos);
        const std::size_t length = n + kPacketHeaderSize;
        out.push_back(static_cast<std::uint8_t>(type));
        // Only the last packet carries the end-of-message bit, which MessageReader waits for
        // before it queues a message.
        out.push_back(i + 1 == packets ? kStatusEndOfMessage : 0);
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length & 0xFF));
        out.push_back(0);  // spid
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>((i + 1) & 0xFF));  // packet id, wraps
        out.push_back(0);                                          // window
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(pos),
                   payload.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    }
    return out;
}

}  // namespace tds
