// Stand-in for the protocol library (see Session.h): frames packets and answers PRELOGIN,
// refuses every other request.
#include "tds/Session.h"

namespace tds {

MessageReader::MessageReader(std::size_t maxPacketSize, std::size_t maxMessageSize)
    : maxPacketSize_(maxPacketSize), maxMessageSize_(maxMessageSize) {}

std::size_t MessageReader::feed(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    while (buffer_.size() >= 8) {
        std::size_t length = std::size_t(buffer_[2]) << 8 | buffer_[3];
        if (length < 8 || length > maxPacketSize_) throw ProtocolError("bad packet length");
        if (buffer_.size() < length) break;
        auto type = static_cast<PacketType>(buffer_[0]);
        if (!partial_) partial_ = Message{type, {}, false};
        if (partial_->type != type) throw ProtocolError("packet type changed inside a message");
        partial_->payload.insert(partial_->payload.end(), buffer_.begin() + 8,
                                 buffer_.begin() + static_cast<std::ptrdiff_t>(length));
        if (partial_->payload.size() > maxMessageSize_) throw ProtocolError("message too large");
        bool eom = buffer_[1] & 0x01;
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
        if (eom) {
            ready_.push_back(std::move(*partial_));
            partial_.reset();
        }
    }
    return bytes.size();
}

std::optional<Message> MessageReader::next() {
    if (ready_.empty()) return std::nullopt;
    Message m = std::move(ready_.front());
    ready_.erase(ready_.begin());
    return m;
}

std::vector<std::uint8_t> packetize(PacketType type, std::span<const std::uint8_t> payload,
                                    std::size_t packetSize) {
    std::vector<std::uint8_t> out;
    std::size_t chunk = packetSize - 8, pos = 0;
    std::uint8_t id = 1;
    do {
        std::size_t n = std::min(chunk, payload.size() - pos);
        std::size_t length = n + 8;
        bool last = pos + n == payload.size();
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(type), std::uint8_t(last ? 1 : 0),
                    std::uint8_t(length >> 8), std::uint8_t(length & 0xFF), 0, 0, id++, 0});
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(pos),
                   payload.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < payload.size());
    return out;
}

Session::Session(const ServerOptions& options) : options_(options) {}
Session::~Session() = default;

Session::PreLoginReply Session::preLogin(std::span<const std::uint8_t> payload) {
    std::uint8_t client = 2;
    for (std::size_t i = 0; i + 5 <= payload.size() && payload[i] != 0xFF; i += 5) {
        std::size_t offset = std::size_t(payload[i + 1]) << 8 | payload[i + 2];
        if (payload[i] == 0x01 && offset < payload.size()) client = payload[offset];
    }
    std::uint8_t answer = 2;
    Encryption encryption = Encryption::None;
    if (options_.tlsRequired) {
        answer = 3;
        encryption = Encryption::Full;
    } else if (options_.tlsAvailable && client != 2) {
        answer = client == 0 ? 0 : 1;
        encryption = client == 0 ? Encryption::LoginOnly : Encryption::Full;
    }
    std::vector<std::uint8_t> reply = {0x00, 0,    11, 0, 6, 0x01, 0, 17, 0,
                                       1,    0xFF, 16, 0, 0, 0,    0, 0,  answer};
    return {reply, encryption};
}

std::vector<std::uint8_t> Session::handle(PacketType, std::span<const std::uint8_t>) {
    throw ProtocolError("this build serves no requests");
}

void Session::cancel() {}

std::vector<std::uint8_t> Session::attentionAck() {
    return {0xFD, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

}  // namespace tds
