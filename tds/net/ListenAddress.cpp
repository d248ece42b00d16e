/*
 * Parses listen-address text into a host and an optional port, accepting a host only if it is an
 * IP literal or "localhost", and renders an address back as text. IPv6 hosts carry brackets in
 * text(), so parse() reads its output back unchanged.
 */
#include "tds/net/ListenAddress.h"

#include <asio/ip/address.hpp>
#include <stdexcept>

namespace tds::net {

ListenAddress ListenAddress::parse(const std::string& text) {
    ListenAddress out;
    std::string host = text, port;
    bool portGiven = false;
    // Bracket form: "[::1]:1500" gives host "::1" and port "1500"; "[::1]" alone keeps the default
    // port 1433.
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close == std::string::npos)
            throw std::invalid_argument("listen address '" + text + "' lacks its ']'");
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                throw std::invalid_argument("listen address '" + text + "' is not [ADDRESS]:PORT");
            port = text.substr(close + 2);
            portGiven = true;
        }
    } else if (std::size_t colon = text.find(':');
               colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        portGiven = true;
    }
    if (host.empty()) throw std::invalid_argument("listen address '" + text + "' names no address");
    if (host != "localhost") {
        std::error_code ec;
        asio::ip::make_address(host, ec);
        if (ec) throw std::invalid_argument("listen address '" + host + "' is not an IP address");
    }
    out.host = host;
    if (portGiven) {
        unsigned long value = 0;
        bool digits = !port.empty() && port.size() <= 5 &&
                      port.find_first_not_of("0123456789") == std::string::npos;
        if (digits) value = std::stoul(port);
        if (!digits || value > 65535)
            throw std::invalid_argument("listen port '" + port + "' is not a number 0-65535");
        out.port = static_cast<std::uint16_t>(value);
    }
    return out;
}

bool ListenAddress::isLoopback() const {
    if (host == "localhost") return true;
    std::error_code ec;
    asio::ip::address address = asio::ip::make_address(host, ec);
    // Text that is not an IP address counts as not loopback.
    return !ec && address.is_loopback();
}

std::string ListenAddress::text() const {
    // Any colon in the host means IPv6, which needs brackets to keep the port separable.
    bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace tds::net
