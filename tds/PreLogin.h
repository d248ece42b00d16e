#pragma once

// The PRELOGIN exchange: a table of options (token, offset, length) ended by 0xFF, then
// the options' data.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tds {

// The ENCRYPTION option's values.
enum class EncryptOption : std::uint8_t {
    Off = 0x00,
    On = 0x01,
    NotSupported = 0x02,
    Required = 0x03
};

struct PreLoginRequest {
    std::optional<std::uint32_t> version;  // the client library's version
    std::optional<EncryptOption> encryption;
    std::string instance;  // INSTOPT, without its terminating zero
    std::optional<std::uint32_t> threadId;
    bool mars = false;
};

// Throws ProtocolError on an option table that runs past the payload.
PreLoginRequest parsePreLogin(std::span<const std::uint8_t> payload);

// The server's answer: VERSION, ENCRYPTION, INSTOPT (0: the instance matches), THREADID
// (empty), MARS off.
std::vector<std::uint8_t> preLoginReply(std::uint32_t version, std::uint16_t subBuild,
                                        EncryptOption encryption);

}  // namespace tds
