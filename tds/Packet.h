#pragma once

// TDS packets: an 8-byte header (type, status, big-endian length, spid, packet id,
// window) before at most the negotiated packet size of payload.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tds/ProtocolError.h"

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

inline constexpr std::size_t kPacketHeaderSize = 8;
inline constexpr std::size_t kMinPacketSize = 512;

// Bits of the header's status byte.
inline constexpr std::uint8_t kStatusEndOfMessage = 0x01;
inline constexpr std::uint8_t kStatusIgnore = 0x02;
inline constexpr std::uint8_t kStatusResetConnection = 0x08;
inline constexpr std::uint8_t kStatusResetConnectionSkipTran = 0x10;

// True for the packet types a client may send.
bool isClientPacketType(std::uint8_t type);

// Splits a message into packets of at most packetSize bytes (header included), last one
// EOM. An empty payload still makes one packet. Sizes below 512 are raised to it.
std::vector<std::uint8_t> packetize(PacketType type, std::span<const std::uint8_t> payload,
                                    std::size_t packetSize);

}  // namespace tds
