/*
 * Turns a client's byte stream into whole messages. feed copies bytes first into the 8-byte header
 * and then into the current message's payload, however the caller's reads split them.
 * headerComplete checks each header and either starts or continues a message. packetComplete ends
 * the message on the end-of-message bit and queues it for next. State carries across feed calls,
 * so bytes must arrive in stream order.
 */
#include "tds/MessageReader.h"

#include <algorithm>
#include <string>

namespace tds {

MessageReader::MessageReader(std::size_t maxPacketSize, std::size_t maxMessageSize)
    : maxPacketSize_(maxPacketSize), maxMessageSize_(maxMessageSize) {}

std::size_t MessageReader::feed(std::span<const std::uint8_t> bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // A header can arrive across several feeds; headerFill_ counts how many of its bytes have
        // come so far.
        if (headerFill_ < kPacketHeaderSize) {
            const std::size_t n = std::min(kPacketHeaderSize - headerFill_, bytes.size() - pos);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n, header_ + headerFill_);
            headerFill_ += n;
            pos += n;
            if (headerFill_ == kPacketHeaderSize) headerComplete();
            continue;
        }
        const std::size_t n = std::min(bodyLeft_, bytes.size() - pos);
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(pos);
        current_.payload.insert(current_.payload.end(), from,
                                from + static_cast<std::ptrdiff_t>(n));
        bodyLeft_ -= n;
        pos += n;
        if (bodyLeft_ == 0) packetComplete();
    }
    return bytes.size();
}

void MessageReader::headerComplete() {
    const std::uint8_t type = header_[0];
    // The length is big-endian in bytes 2 and 3 and includes the 8-byte header. Example: 0x00 0x10
    // gives 16, so 8 payload bytes follow.
    const std::size_t length = (std::size_t{header_[2]} << 8) | header_[3];
    if (!isClientPacketType(type))
        throw ProtocolError("unknown packet type " + std::to_string(type));
    if (length < kPacketHeaderSize)
        throw ProtocolError("packet length " + std::to_string(length) + " below its header");
    if (length > maxPacketSize_)
        throw ProtocolError("packet length " + std::to_string(length) + " over the packet size " +
                            std::to_string(maxPacketSize_));
    const auto packetType = static_cast<PacketType>(type);
    // Attention throws away the half-built message, so its packet starts a new message of its own
    // below.
    if (packetType == PacketType::Attention && inMessage_) {
        // the client gave up the request it was sending
        current_ = Message{};
        inMessage_ = false;
    }
    if (!inMessage_) {
        current_ = Message{};
        current_.type = packetType;
        current_.resetConnection =
            (header_[1] & (kStatusResetConnection | kStatusResetConnectionSkipTran)) != 0;
        inMessage_ = true;
    } else if (current_.type != packetType) {
        throw ProtocolError("packet type changed inside a message");
    }
    bodyLeft_ = length - kPacketHeaderSize;
    if (current_.payload.size() + bodyLeft_ > maxMessageSize_)
        throw ProtocolError("message over " + std::to_string(maxMessageSize_) + " bytes");
    // A header-only packet has no body bytes to wait for, so it completes at once.
    if (bodyLeft_ == 0) packetComplete();
}

void MessageReader::packetComplete() {
    headerFill_ = 0;
    // Without the end-of-message bit the message stays open for its next packet.
    if ((header_[1] & kStatusEndOfMessage) == 0) return;
    inMessage_ = false;
    if ((header_[1] & kStatusIgnore) != 0) {
        // the client cancelled this message while sending it
        current_ = Message{};
        return;
    }
    ready_.push_back(std::move(current_));
    current_ = Message{};
}

std::optional<Message> MessageReader::next() {
    if (ready_.empty()) return std::nullopt;
    Message m = std::move(ready_.front());
    ready_.pop_front();
    return m;
}

}  // namespace tds
