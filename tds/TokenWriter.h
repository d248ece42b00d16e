#pragma once

// Writes the tokens of a reply: LOGINACK, ENVCHANGE, DONE, ERROR/INFO, COLMETADATA, ROW,
// RETURNSTATUS, RETURNVALUE.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tds/PayloadWriter.h"
#include "tds/TypeCodec.h"
#include "values/Value.h"

namespace tds {

enum class DoneKind : std::uint8_t { Done = 0xFD, DoneProc = 0xFE, DoneInProc = 0xFF };

// Bits of a DONE token's status.
inline constexpr std::uint16_t kDoneFinal = 0x0000;
inline constexpr std::uint16_t kDoneMore = 0x0001;
inline constexpr std::uint16_t kDoneError = 0x0002;
inline constexpr std::uint16_t kDoneInTransaction = 0x0004;
inline constexpr std::uint16_t kDoneCount = 0x0010;
inline constexpr std::uint16_t kDoneAttention = 0x0020;
inline constexpr std::uint16_t kDoneServerError = 0x0100;

// ENVCHANGE types.
enum class EnvChange : std::uint8_t {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    Collation = 7,
    BeginTransaction = 8,
    CommitTransaction = 9,
    RollbackTransaction = 10,
};

// One ERROR or INFO token's content.
struct MessageToken {
    std::int32_t number = 0;
    std::uint8_t state = 1;
    std::uint8_t severity = 0;  // the class: above 10 an ERROR, else an INFO
    std::string text;
    std::string server;
    std::string procedure;
    std::int32_t line = 1;
};

class TokenWriter {
  public:
    void loginAck(std::string_view program, std::uint32_t version);
    void envChange(EnvChange type, std::string_view newValue, std::string_view oldValue);
    void envChangeBytes(EnvChange type, std::span<const std::uint8_t> newValue,
                        std::span<const std::uint8_t> oldValue);
    void done(DoneKind kind, std::uint16_t status, std::uint16_t command, std::uint64_t rows);
    // An ERROR token when the severity is above 10, else an INFO token.
    void message(const MessageToken& m);
    void columns(const std::vector<std::string>& names, const std::vector<WireType>& types,
                 const std::vector<bool>& nullable);
    void row(const std::vector<WireType>& types, const std::vector<values::Value>& values);
    void returnStatus(std::int32_t value);
    void returnValue(std::uint16_t ordinal, std::string_view name, const WireType& type,
                     const values::Value& value);
    // Adds MORE to the last DONE-family token written, if there is one: something follows it.
    void markLastDoneMore();
    // True when the last token written is a DONE-family token of this kind.
    bool endsWithDone(DoneKind kind) const {
        return lastDone_ != kNone && lastDone_ + kDoneSize == w_.size() &&
               w_.bytes()[lastDone_] == static_cast<std::uint8_t>(kind);
    }

    std::size_t size() const { return w_.size(); }
    std::vector<std::uint8_t> take() { return w_.take(); }

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kDoneSize = 13;
    PayloadWriter w_;
    std::size_t lastDone_ = kNone;
};

}  // namespace tds
