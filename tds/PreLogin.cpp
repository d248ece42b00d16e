/*
 * Reads a client's PRELOGIN option table and builds the server's reply in the same layout:
 * five-byte entries of token, big-endian offset and big-endian length, a 0xFF terminator, then the
 * option data the offsets point at. Parsing walks the table with one reader and opens a separate
 * bounded reader over each option's data. Because of this, a too-short option just leaves its
 * field unset, and a field can never be read from a neighbouring option's bytes.
 */
#include "tds/PreLogin.h"

#include "tds/PayloadReader.h"
#include "tds/PayloadWriter.h"

namespace tds {

namespace {

enum : std::uint8_t {
    kVersion = 0x00,
    kEncryption = 0x01,
    kInstance = 0x02,
    kThreadId = 0x03,
    kMars = 0x04,
    kTerminator = 0xFF,
};

}  // namespace

PreLoginRequest parsePreLogin(std::span<const std::uint8_t> payload) {
    PreLoginRequest request;
    PayloadReader table(payload);
    for (;;) {
        const std::uint8_t token = table.u8();
        if (token == kTerminator) break;
        const std::size_t offset = table.u16be();
        const std::size_t length = table.u16be();
        // Offsets count from the start of the whole payload, not from the end of the table. The
        // bound is written as a subtraction so that offset + length cannot overflow.
        if (offset > payload.size() || length > payload.size() - offset)
            throw ProtocolError("PRELOGIN option runs past the message");
        PayloadReader data(payload.subspan(offset, length));
        switch (token) {
            case kVersion:
                if (length >= 4) {
                    auto b = data.take(4);
                    // VERSION is big-endian, unlike most of the payload. Only its first four bytes
                    // are kept; any sub-build bytes after them are ignored.
                    request.version = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                      (std::uint32_t{b[2]} << 8) | b[3];
                }
                break;
            case kEncryption:
                if (length >= 1) {
                    const std::uint8_t e = data.u8();
                    // the high bits carry client-certificate flags
                    request.encryption = static_cast<EncryptOption>(e & 0x03);
                }
                break;
            case kInstance: {
                auto b = data.take(length);
                std::string name(b.begin(), b.end());
                // The name is cut at the first zero byte. Its bytes are copied as they are,
                // without any text decoding.
                if (auto zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
                request.instance = name;
                break;
            }
            case kThreadId:
                if (length >= 4) request.threadId = data.u32();
                break;
            case kMars:
                if (length >= 1) request.mars = data.u8() != 0;
                break;
            default:
                break;  // trace id, federated authentication, nonce: not used here
        }
    }
    return request;
}

std::vector<std::uint8_t> preLoginReply(std::uint32_t version, std::uint16_t subBuild,
                                        EncryptOption encryption) {
    struct Option {
        std::uint8_t token;
        std::vector<std::uint8_t> data;
    };
    const Option options[] = {
        {kVersion,
         {static_cast<std::uint8_t>(version >> 24), static_cast<std::uint8_t>(version >> 16),
          static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version),
          static_cast<std::uint8_t>(subBuild >> 8), static_cast<std::uint8_t>(subBuild)}},
        {kEncryption, {static_cast<std::uint8_t>(encryption)}},
        {kInstance, {0}},
        {kThreadId, {}},
        {kMars, {0}},
    };
    PayloadWriter w;
    // The data starts right after the table: five bytes per entry plus the terminator, here 5*5+1
    // = 26. So VERSION's six bytes sit at 26, ENCRYPTION at 32, INSTOPT at 33, and the empty
    // THREADID and MARS both at 34.
    std::size_t offset = std::size(options) * 5 + 1;
    for (const auto& o : options) {
        w.u8(o.token);
        w.u16be(static_cast<std::uint16_t>(offset));
        w.u16be(static_cast<std::uint16_t>(o.data.size()));
        offset += o.data.size();
    }
    w.u8(kTerminator);
    for (const auto& o : options) w.raw(o.data);
    return w.take();
}

}  // namespace tds
