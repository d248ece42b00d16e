#pragma once

#include <cstdint>
#include <string>

namespace tds::net {

// Where the server listens: "ADDRESS:PORT", "[IPv6]:PORT", or an address alone (port 1433).
struct ListenAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = 1433;

    // Throws std::invalid_argument with a message naming the text.
    static ListenAddress parse(const std::string& text);
    // 127.0.0.0/8, ::1 and "localhost": the only addresses served without TLS.
    bool isLoopback() const;
    std::string text() const;
};

}  // namespace tds::net
