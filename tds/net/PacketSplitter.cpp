/*
 * Cuts the fed byte stream into whole TDS packets by the length in each header. Consumed bytes are
 * skipped through a start offset rather than erased one packet at a time.
 */
#include "tds/net/PacketSplitter.h"

#include <string>

#include "tds/Session.h"

namespace tds::net {

void PacketSplitter::feed(std::span<const std::uint8_t> bytes) {
    // Everything fed earlier is consumed, so the buffer is reset before appending rather than left
    // to grow.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<std::vector<std::uint8_t>> PacketSplitter::next() {
    std::size_t available = buffer_.size() - start_;
    if (available < 8) return std::nullopt;
    const std::uint8_t* header = buffer_.data() + start_;
    // The length is big-endian in header bytes 2 and 3: 0x10 then 0x00 gives 4096.
    std::size_t length = std::size_t(header[2]) << 8 | header[3];
    if (length < 8)
        throw ProtocolError("packet length " + std::to_string(length) +
                            " is shorter than its header");
    if (length > maxPacketSize_)
        throw ProtocolError("packet length " + std::to_string(length) +
                            " exceeds the packet size " + std::to_string(maxPacketSize_));
    if (available < length) return std::nullopt;
    std::vector<std::uint8_t> packet(header, header + length);
    // Status bit 0x01 ends a message; while it is clear, midMessage() reports an open message.
    openMessage_ = (header[1] & 0x01) == 0;
    start_ += length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 65536) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    return packet;
}

std::vector<std::uint8_t> PacketSplitter::takeRest() {
    std::vector<std::uint8_t> rest(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                                   buffer_.end());
    buffer_.clear();
    start_ = 0;
    return rest;
}

}  // namespace tds::net
