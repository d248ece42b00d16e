#pragma once

// A small TDS client for the protocol tests: builds the client's messages byte by byte
// and reads the server's reply back into tokens that tests compare one by one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tdstest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian writer for the test messages.
struct Encoder {
    Bytes b;
    Encoder& u8(std::uint8_t v);
    Encoder& u16(std::uint16_t v);
    Encoder& u32(std::uint32_t v);
    Encoder& u64(std::uint64_t v);
    Encoder& raw(const Bytes& v);
    // UTF-8 text as UTF-16LE code units (no length).
    Encoder& utf16(const std::string& utf8);
    Encoder& bVarchar(const std::string& utf8);
};

std::size_t utf16Length(const std::string& utf8);

Bytes preLogin(std::uint8_t encryption);

struct LoginFields {
    std::string user = "teacher";
    std::string password = "secret";
    std::string database = "QOR";
    std::string app = "qor28-test";
    std::uint32_t packetSize = 4096;
    std::uint32_t tdsVersion = 0x74000004;
    bool utf8Feature = true;
};
Bytes login7(const LoginFields& f);

// ALL_HEADERS with a transaction descriptor.
Bytes allHeaders(std::uint64_t descriptor);
Bytes sqlBatch(const std::string& text, std::uint64_t descriptor = 0);

// One RPC parameter: name, status (1 = OUTPUT) and its TYPE_INFO + value bytes.
struct Param {
    std::string name;
    std::uint8_t status = 0;
    Bytes typeAndValue;
};
Param intParam(const std::string& name, std::optional<std::int32_t> v, bool output = false);
Param bigintParam(const std::string& name, std::int64_t v);
Param floatParam(const std::string& name, double v);
// NVARCHAR(maxChars); longer values go as NVARCHAR(MAX) in chunks of chunkBytes.
Param nvarcharParam(const std::string& name, const std::optional<std::string>& v,
                    std::size_t maxChars = 4000, std::size_t chunkBytes = 4000,
                    bool output = false);
Param varcharParam(const std::string& name, const Bytes& cp1251, std::uint16_t maxBytes = 50);
Param ntextParam(const std::string& name, const std::string& v);
Param datetimeParam(const std::string& name, std::int32_t days, std::uint32_t ticks);
// DATETIME2(7): days since 0001-01-01 and 100-ns steps of the day.
Param datetime2Param(const std::string& name, std::uint32_t days, std::uint64_t hundredNs);
Param bitParam(const std::string& name, bool v);
Param decimalParam(const std::string& name, std::uint8_t precision, std::uint8_t scale,
                   bool positive, std::uint64_t magnitude);

// An RPC message: the procedure by number (name empty) or by name.
Bytes rpc(std::uint16_t procId, const std::string& procName, const std::vector<Param>& params,
          std::uint64_t descriptor = 0);

// Transaction-manager requests: 5 begin, 7 commit, 8 rollback.
Bytes tmBegin(std::uint64_t descriptor = 0);
Bytes tmEnd(std::uint16_t type, std::uint64_t descriptor, bool beginNew);

// One token of a reply, its fields read out.
struct Token {
    std::uint8_t type = 0;
    // DONE, DONEPROC, DONEINPROC
    std::uint16_t status = 0;
    std::uint16_t command = 0;
    std::uint64_t count = 0;
    // ERROR, INFO
    std::int32_t number = 0;
    std::uint8_t state = 0;
    std::uint8_t severity = 0;
    std::string text;  // also LOGINACK's program name
    std::string server;
    std::string procedure;
    std::int32_t line = 0;
    // ENVCHANGE
    std::uint8_t envType = 0;
    Bytes newValue, oldValue;
    // COLMETADATA: per column its name and type id, length, precision, scale
    struct Column {
        std::string name;
        std::uint8_t typeId = 0;
        std::uint32_t maxLength = 0;
        std::uint8_t precision = 0, scale = 0;
        std::uint16_t flags = 0;
    };
    std::vector<Column> columns;
    // ROW and RETURNVALUE: values as text ("NULL", "12", "2024-01-02 10:11:12.997")
    std::vector<std::string> values;
    std::vector<Bytes> rawValues;  // the value bytes after the length
    // RETURNSTATUS
    std::int32_t returnStatus = 0;
    // RETURNVALUE
    std::uint16_t ordinal = 0;
    std::uint32_t tdsVersion = 0;  // LOGINACK
};

enum : std::uint8_t {
    kDone = 0xFD,
    kDoneProc = 0xFE,
    kDoneInProc = 0xFF,
    kError = 0xAA,
    kInfo = 0xAB,
    kEnvChange = 0xE3,
    kLoginAck = 0xAD,
    kColMetadata = 0x81,
    kRow = 0xD1,
    kReturnStatus = 0x79,
    kReturnValue = 0xAC,
};

// Reads a reply payload; fails the test (throws std::runtime_error) on anything it
// cannot read.
std::vector<Token> readTokens(const Bytes& payload);
// Token types in order, as "DONE", "ROW", … for a compact comparison.
std::string tokenNames(const std::vector<Token>& tokens);

}  // namespace tdstest
