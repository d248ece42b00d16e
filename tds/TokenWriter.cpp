/*
 * Serializes reply tokens into one PayloadWriter buffer, in the order the methods are called.
 * Tokens with a two-byte length write a zero placeholder, fill in the body and then patch the real
 * length in. done remembers where the last DONE-family token starts, so writing another one first
 * sets MORE on the previous one and only the final DONE lacks it; endsWithDone reads that same
 * position.
 */
#include "tds/TokenWriter.h"

namespace tds {

namespace {

enum : std::uint8_t {
    kLoginAck = 0xAD,
    kEnvChange = 0xE3,
    kError = 0xAA,
    kInfo = 0xAB,
    kColMetadata = 0x81,
    kRow = 0xD1,
    kReturnStatus = 0x79,
    kReturnValue = 0xAC,
};

}  // namespace

void TokenWriter::loginAck(std::string_view program, std::uint32_t version) {
    w_.u8(kLoginAck);
    // Position of the length placeholder; the patched value excludes the two length bytes
    // themselves, hence the -2 below.
    const std::size_t lengthAt = w_.size();
    w_.u16(0);
    w_.u8(1);     // the T-SQL interface
    w_.u8(0x74);  // TDS 7.4, as its bytes are ordered in this token
    w_.u8(0x00);
    w_.u8(0x00);
    w_.u8(0x04);
    w_.bVarchar(program);
    // The version goes out most significant byte first.
    w_.u8(static_cast<std::uint8_t>(version >> 24));
    w_.u8(static_cast<std::uint8_t>(version >> 16));
    w_.u8(static_cast<std::uint8_t>(version >> 8));
    w_.u8(static_cast<std::uint8_t>(version));
    w_.patchU16(lengthAt, static_cast<std::uint16_t>(w_.size() - lengthAt - 2));
}

void TokenWriter::envChange(EnvChange type, std::string_view newValue, std::string_view oldValue) {
    w_.u8(kEnvChange);
    const std::size_t lengthAt = w_.size();
    w_.u16(0);
    w_.u8(static_cast<std::uint8_t>(type));
    w_.bVarchar(newValue);
    w_.bVarchar(oldValue);
    w_.patchU16(lengthAt, static_cast<std::uint16_t>(w_.size() - lengthAt - 2));
}

void TokenWriter::envChangeBytes(EnvChange type, std::span<const std::uint8_t> newValue,
                                 std::span<const std::uint8_t> oldValue) {
    w_.u8(kEnvChange);
    // The length is known up front: the type byte and the two one-byte lengths make the 3, and
    // each value must fit in 255 bytes because its length is a single byte.
    w_.u16(static_cast<std::uint16_t>(3 + newValue.size() + oldValue.size()));
    w_.u8(static_cast<std::uint8_t>(type));
    w_.u8(static_cast<std::uint8_t>(newValue.size()));
    w_.raw(newValue);
    w_.u8(static_cast<std::uint8_t>(oldValue.size()));
    w_.raw(oldValue);
}

void TokenWriter::done(DoneKind kind, std::uint16_t status, std::uint16_t command,
                       std::uint64_t rows) {
    // The previous DONE is marked before this one is recorded, so only the last DONE of the reply
    // stays without MORE.
    markLastDoneMore();
    lastDone_ = w_.size();
    w_.u8(static_cast<std::uint8_t>(kind));
    w_.u16(status);
    w_.u16(command);
    // 1 + 2 + 2 + 8 bytes, the 13 that endsWithDone expects.
    w_.u64(rows);
}

void TokenWriter::markLastDoneMore() {
    if (lastDone_ == kNone) return;
    // The status starts right after the token byte, and MORE sits in its first byte.
    w_.bytes()[lastDone_ + 1] |= static_cast<std::uint8_t>(kDoneMore);
}

void TokenWriter::message(const MessageToken& m) {
    w_.u8(m.severity > 10 ? kError : kInfo);
    const std::size_t lengthAt = w_.size();
    w_.u16(0);
    w_.i32(m.number);
    w_.u8(m.state);
    w_.u8(m.severity);
    // the text is cut where the token's two-byte length would overflow
    w_.usVarchar(m.text.size() > 16000 ? std::string_view(m.text).substr(0, 16000) : m.text);
    w_.bVarchar(m.server);
    w_.bVarchar(m.procedure);
    w_.i32(m.line);
    w_.patchU16(lengthAt, static_cast<std::uint16_t>(w_.size() - lengthAt - 2));
}

void TokenWriter::columns(const std::vector<std::string>& names, const std::vector<WireType>& types,
                          const std::vector<bool>& nullable) {
    w_.u8(kColMetadata);
    // names and nullable are indexed by the positions of types, so both must be at least as long
    // as types.
    w_.u16(static_cast<std::uint16_t>(types.size()));
    for (std::size_t i = 0; i < types.size(); ++i) {
        w_.u32(0);  // user type
        w_.u16(static_cast<std::uint16_t>(nullable[i] ? 0x0009
                                                      : 0x0008));  // nullable, updatable unknown
        writeTypeInfo(w_, types[i]);
        w_.bVarchar(names[i]);
    }
}

void TokenWriter::row(const std::vector<WireType>& types,
                      const std::vector<values::Value>& values) {
    w_.u8(kRow);
    static const values::Value null;
    // Columns without a value are written as a default-constructed Value; values beyond the count
    // of types are not written.
    for (std::size_t i = 0; i < types.size(); ++i)
        writeValue(w_, types[i], i < values.size() ? values[i] : null);
}

void TokenWriter::returnStatus(std::int32_t value) {
    w_.u8(kReturnStatus);
    w_.i32(value);
}

void TokenWriter::returnValue(std::uint16_t ordinal, std::string_view name, const WireType& type,
                              const values::Value& value) {
    w_.u8(kReturnValue);
    w_.u16(ordinal);
    w_.bVarchar(name);
    w_.u8(0x01);  // an output parameter
    w_.u32(0);    // user type
    // The same flags a nullable column gets in COLMETADATA.
    w_.u16(0x0009);
    writeTypeInfo(w_, type);
    writeValue(w_, type, value);
}

}  // namespace tds
