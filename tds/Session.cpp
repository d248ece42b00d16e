// Stand-in for the protocol library's session until it is merged: answers PRELOGIN and
// refuses every other request. Replaced by the protocol library's own Session.cpp.
#include "tds/Session.h"

namespace tds {

struct Session::State {
    ServerOptions options;
    std::string login;
};

Session::Session(const ServerOptions& options) : state_(std::make_unique<State>()) {
    state_->options = options;
}
Session::~Session() = default;

Session::PreLoginReply Session::preLogin(std::span<const std::uint8_t> payload) {
    std::uint8_t client = 2;
    for (std::size_t i = 0; i + 5 <= payload.size() && payload[i] != 0xFF; i += 5) {
        std::size_t offset = std::size_t(payload[i + 1]) << 8 | payload[i + 2];
        if (payload[i] == 0x01 && offset < payload.size()) client = payload[offset];
    }
    const ServerOptions& o = state_->options;
    std::uint8_t answer = 2;
    Encryption encryption = Encryption::None;
    if (o.tlsRequired) {
        if (client == 2)
            throw ProtocolError("the client cannot encrypt and this server requires it");
        answer = 3;
        encryption = Encryption::Full;
    } else if (o.tlsAvailable && client != 2) {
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

bool Session::loggedIn() const {
    return false;
}
const std::string& Session::login() const {
    return state_->login;
}
std::uint32_t Session::packetSize() const {
    return 4096;
}

}  // namespace tds
