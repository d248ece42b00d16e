#pragma once

// The LOGIN7 record: a fixed part, then texts placed by (offset, length) pairs, the
// password obfuscated, and optional feature extensions.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tds {

struct Login7 {
    std::uint32_t tdsVersion = 0;
    std::uint32_t packetSize = 0;  // 0: the server's default
    std::uint32_t clientProgramVersion = 0;
    std::uint32_t clientProcessId = 0;
    std::uint32_t connectionId = 0;
    std::uint8_t optionFlags1 = 0;
    std::uint8_t optionFlags2 = 0;
    std::uint8_t typeFlags = 0;
    std::uint8_t optionFlags3 = 0;
    std::int32_t clientTimeZone = 0;
    std::uint32_t clientLcid = 0;
    std::string hostName;
    std::string userName;
    std::string password;  // in clear
    std::string appName;
    std::string serverName;
    std::string libraryName;
    std::string language;
    std::string database;
    std::string attachDbFile;
    std::vector<std::uint8_t> clientId;  // 6 bytes, the client's network address
    bool integratedSecurity = false;     // SSPI data instead of a password
    std::vector<std::uint8_t> features;  // ids of the feature extensions asked for
};

inline constexpr std::uint8_t kFeatureUtf8 = 0x0A;

// Throws ProtocolError on a record whose lengths or offsets do not fit it.
Login7 parseLogin7(std::span<const std::uint8_t> payload);

// The password's obfuscation undone: each byte XOR 0xA5, then its nibbles swapped.
std::string deobfuscatePassword(std::span<const std::uint8_t> bytes);

}  // namespace tds
