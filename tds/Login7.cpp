/*
 * Parses a TDS LOGIN7 record. It reads the fixed part in order, turns its (offset, length) pairs
 * into texts, undoes the password encoding and collects the ids of the feature extensions. Offsets
 * count from the start of the record and lengths count in characters. bytesOf checks every slice
 * against the record and throws ProtocolError rather than reading past its end.
 */
#include "tds/Login7.h"

#include "tds/PayloadReader.h"
#include "tds/TextCodec.h"

namespace tds {

namespace {

// The bytes read before the texts: 36 bytes of numbers and flags, nine pairs, the 6-byte client
// id, three more pairs and the long SSPI length, 94 in all. A record of at least this length can
// always be read.
constexpr std::size_t kFixedPart = 94;
constexpr std::uint8_t kFlags3Extension = 0x10;
constexpr std::uint8_t kFlags2IntegratedSecurity = 0x80;

struct Slice {
    std::size_t offset = 0;
    std::size_t chars = 0;
};

Slice slice(PayloadReader& r) {
    Slice s;
    s.offset = r.u16();
    s.chars = r.u16();
    return s;
}

std::span<const std::uint8_t> bytesOf(std::span<const std::uint8_t> record, Slice s,
                                      std::size_t unit) {
    // unit is the number of bytes per character: 2 for texts, 1 for raw bytes. The check uses
    // subtraction so offset + n cannot overflow. Example: offset 90 with 3 two-byte characters in
    // a 94-byte record fails because 6 > 4.
    if (s.chars == 0) return {};
    const std::size_t n = s.chars * unit;
    if (s.offset > record.size() || n > record.size() - s.offset)
        throw ProtocolError("LOGIN7 field runs past the record");
    return record.subspan(s.offset, n);
}

std::string text(std::span<const std::uint8_t> record, Slice s) {
    return utf16leToUtf8(bytesOf(record, s, 2));
}

}  // namespace

std::string deobfuscatePassword(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
    for (auto& b : plain) {
        b ^= 0xA5;
        b = static_cast<std::uint8_t>((b >> 4) | (b << 4));
    }
    return utf16leToUtf8(plain);
}

Login7 parseLogin7(std::span<const std::uint8_t> payload) {
    PayloadReader r(payload);
    const std::uint32_t length = r.u32();
    // The length must cover the fixed part and fit in the payload; any bytes after it are not part
    // of the record.
    if (length < kFixedPart || length > payload.size())
        throw ProtocolError("LOGIN7 length " + std::to_string(length) +
                            " does not fit the message");
    const auto record = payload.first(length);
    Login7 login;
    login.tdsVersion = r.u32();
    login.packetSize = r.u32();
    login.clientProgramVersion = r.u32();
    login.clientProcessId = r.u32();
    login.connectionId = r.u32();
    login.optionFlags1 = r.u8();
    login.optionFlags2 = r.u8();
    login.typeFlags = r.u8();
    login.optionFlags3 = r.u8();
    login.clientTimeZone = r.i32();
    login.clientLcid = r.u32();
    const Slice host = slice(r), user = slice(r), password = slice(r), app = slice(r),
                server = slice(r), extension = slice(r), library = slice(r), language = slice(r),
                database = slice(r);
    auto id = r.take(6);
    login.clientId.assign(id.begin(), id.end());
    const Slice sspi = slice(r), attach = slice(r), changePassword = slice(r);
    (void)changePassword;
    const std::uint32_t sspiLong = r.u32();

    login.hostName = text(record, host);
    login.userName = text(record, user);
    login.password = deobfuscatePassword(bytesOf(record, password, 2));
    login.appName = text(record, app);
    login.serverName = text(record, server);
    login.libraryName = text(record, library);
    login.language = text(record, language);
    login.database = text(record, database);
    login.attachDbFile = text(record, attach);
    // Any one of three signs counts: the flag bit, a non-empty SSPI slice or a non-zero long SSPI
    // length.
    login.integratedSecurity =
        (login.optionFlags2 & kFlags2IntegratedSecurity) != 0 || sspi.chars != 0 || sspiLong != 0;

    // The extension pair points at a 4-byte offset, not at text; if fewer than 4 bytes are given
    // there, it is ignored.
    if ((login.optionFlags3 & kFlags3Extension) != 0 && extension.chars >= 4) {
        // the extension field holds the offset of the feature list
        PayloadReader at(bytesOf(record, {extension.offset, 4}, 1));
        const std::size_t featureOffset = at.u32();
        if (featureOffset > record.size()) throw ProtocolError("LOGIN7 feature list out of range");
        PayloadReader features(record.subspan(featureOffset));
        // Each feature is an id byte, a 4-byte size and that many data bytes, repeated until an id
        // of 0xFF. Only the ids are kept.
        for (;;) {
            const std::uint8_t feature = features.u8();
            if (feature == 0xFF) break;
            const std::uint32_t size = features.u32();
            features.skip(size);
            login.features.push_back(feature);
        }
    }
    return login;
}

}  // namespace tds
