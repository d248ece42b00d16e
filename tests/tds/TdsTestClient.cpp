/*
 * Builds TDS client messages for the session tests and decodes the server's reply tokens. Encoder
 * appends little-endian integers and UTF-16 text to a byte vector. preLogin, login7, sqlBatch, rpc
 * and the transaction-manager builders assemble whole payloads with it. The *Param helpers produce
 * each RPC parameter's type info and value, which rpc writes after the parameter's name and status
 * byte. readTokens walks a reply with a bounds-checked Reader and keeps the column types of the
 * latest COLMETADATA, so that later ROW tokens can be turned into text by readTypeInfo and
 * readValue. tokenNames renders the token sequence that the tests compare.
 */
#include "tests/tds/TdsTestClient.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tds/TextCodec.h"

namespace tdstest {

Encoder& Encoder::u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
}
// The order is little-endian, so 0x1234 appends 0x34 and then 0x12. u32 and u64 follow the same
// order.
Encoder& Encoder::u16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
}
Encoder& Encoder::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    return *this;
}
Encoder& Encoder::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    return *this;
}
Encoder& Encoder::raw(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
}
Encoder& Encoder::utf16(const std::string& utf8) {
    // Writes one u16 per UTF-16 code unit, low byte first, with no length prefix.
    for (char16_t c : tds::utf8ToUtf16(utf8)) u16(static_cast<std::uint16_t>(c));
    return *this;
}
Encoder& Encoder::bVarchar(const std::string& utf8) {
    // The length is counted in UTF-16 units and cast to one byte, so it only holds names of up to
    // 255 units.
    u8(static_cast<std::uint8_t>(utf16Length(utf8)));
    return utf16(utf8);
}

// Counts UTF-16 code units, the unit in which the messages give the length of Unicode text. For
// example, "Щ" counts 1 although it is 2 UTF-8 bytes.
std::size_t utf16Length(const std::string& utf8) {
    return tds::utf8ToUtf16(utf8).size();
}

Bytes preLogin(std::uint8_t encryption) {
    // VERSION, ENCRYPTION, INSTOPT, THREADID, MARS, terminator; data after the table
    Encoder e;
    // The option table is five 5-byte entries (token, big-endian offset, big-endian length) plus
    // the terminator byte, so data starts at 26. The offsets are then 26, 32, 33, 34 and 38, for
    // lengths 6, 1, 1, 4 and 1.
    const std::uint16_t start = 5 * 5 + 1;
    e.u8(0).u8(0).u8(start).u8(0).u8(6);
    e.u8(1).u8(0).u8(start + 6).u8(0).u8(1);
    e.u8(2).u8(0).u8(start + 7).u8(0).u8(1);
    e.u8(3).u8(0).u8(start + 8).u8(0).u8(4);
    e.u8(4).u8(0).u8(start + 12).u8(0).u8(1);
    e.u8(0xFF);
    // The data follows in table order: 6 version bytes, the requested encryption byte, an instance
    // byte of 0, thread id 1234 and MARS 0.
    e.raw({1, 3, 0, 0, 0, 0}).u8(encryption).u8(0).u32(1234).u8(0);
    return e.b;
}

Bytes login7(const LoginFields& f) {
    // 94 is the number of bytes the fixed part writes below: 28 bytes of length, version, packet
    // size, three constants and four flag bytes, then 8 bytes, nine 4-byte slots (36), the 6-byte
    // id, three 4-byte slots (12) and the 4-byte long SSPI length.
    const std::size_t fixed = 94;
    Encoder data;  // the variable part, placed after the fixed part
    struct Slot {
        std::uint16_t offset, length;
    };
    auto text = [&](const std::string& s) {
        // Offsets are measured from the start of the message, so each one is the fixed part plus
        // however much data has been written so far. Lengths are in UTF-16 units.
        Slot slot{static_cast<std::uint16_t>(fixed + data.b.size()),
                  static_cast<std::uint16_t>(utf16Length(s))};
        data.utf16(s);
        return slot;
    };
    const Slot host = text("workstation");
    const Slot user = text(f.user);
    // The password slot is taken before its bytes are written. Each UTF-16 byte then has its
    // nibbles swapped and is XORed with 0xA5, so 0x73 becomes 0x37 ^ 0xA5 = 0x92.
    Slot password{static_cast<std::uint16_t>(fixed + data.b.size()),
                  static_cast<std::uint16_t>(utf16Length(f.password))};
    {
        Encoder clear;
        clear.utf16(f.password);
        for (auto c : clear.b) {
            const auto swapped = static_cast<std::uint8_t>((c << 4) | (c >> 4));
            data.u8(static_cast<std::uint8_t>(swapped ^ 0xA5));
        }
    }
    const Slot app = text(f.app);
    const Slot server = text("localhost");
    // the extension slot holds the offset of the feature list
    Slot extension{static_cast<std::uint16_t>(fixed + data.b.size()), 4};
    const std::size_t featureOffsetAt = data.b.size();
    data.u32(0);
    const Slot library = text("qor28-test-client");
    const Slot language = text("");
    const Slot database = text(f.database);
    const std::uint32_t featureOffset = static_cast<std::uint32_t>(fixed + data.b.size());
    // The single feature entry is id 0x0A, a 4-byte length of 1 and one data byte of 1. 0xFF then
    // ends the list.
    data.u8(0x0A).u32(1).u8(1);  // UTF-8 support
    data.u8(0xFF);
    for (int i = 0; i < 4; ++i)
        data.b[featureOffsetAt + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>((featureOffset >> (8 * i)) & 0xFF);
    // Without the feature, the list bytes are still sent. Only the zeroed slot and the missing
    // 0x10 flag bit differ.
    if (!f.utf8Feature) extension = {0, 0};

    Encoder e;
    // The total length comes first, and it is known only now that the variable part is complete.
    e.u32(static_cast<std::uint32_t>(fixed + data.b.size()));
    e.u32(f.tdsVersion).u32(f.packetSize).u32(7).u32(4242).u32(0);
    // These are four option flag bytes. The last one gets 0x10 only when the UTF-8 feature is
    // offered, matching the extension slot.
    e.u8(0xE0).u8(0x03).u8(0).u8(f.utf8Feature ? 0x10 : 0);
    e.u32(0).u32(0x0419);
    // The nine slots must stay in this order, each written as offset then length.
    for (Slot s : {host, user, password, app, server, extension, library, language, database})
        e.u16(s.offset).u16(s.length);
    e.raw({0, 1, 2, 3, 4, 5});
    e.u16(0).u16(0);  // SSPI
    e.u16(0).u16(0);  // attach file
    e.u16(0).u16(0);  // change password
    e.u32(0);         // long SSPI
    e.raw(data.b);
    return e.b;
}

Bytes allHeaders(std::uint64_t descriptor) {
    Encoder e;
    // These 22 bytes hold one header: a total length of 22, a header length of 18, header type 2,
    // the 8-byte descriptor and a request count of 1.
    e.u32(22).u32(18).u16(2).u64(descriptor).u32(1);
    return e.b;
}

Bytes sqlBatch(const std::string& text, std::uint64_t descriptor) {
    Encoder e;
    // The statement text has no length prefix, so its end is the end of the message.
    e.raw(allHeaders(descriptor)).utf16(text);
    return e.b;
}

namespace {

// Every string parameter sends these five collation bytes, and readTypeInfo requires the same five
// on string columns.
const Bytes kCollation = {0x19, 0x04, 0xD0, 0x00, 0x00};

Param param(const std::string& name, Encoder e, bool output = false) {
    // A status byte of 1 marks an output parameter, and 0 an input.
    return {name, static_cast<std::uint8_t>(output ? 1 : 0), e.b};
}

}  // namespace

Param intParam(const std::string& name, std::optional<std::int32_t> v, bool output) {
    Encoder e;
    // The type is 0x26 with a maximum length of 4. The value's own length byte is 4, or 0 for
    // NULL. bigintParam uses the same type with length 8.
    e.u8(0x26).u8(4);
    if (v)
        e.u8(4).u32(static_cast<std::uint32_t>(*v));
    else
        e.u8(0);
    return param(name, e, output);
}

Param bigintParam(const std::string& name, std::int64_t v) {
    Encoder e;
    e.u8(0x26).u8(8).u8(8).u64(static_cast<std::uint64_t>(v));
    return param(name, e);
}

Param floatParam(const std::string& name, double v) {
    std::uint64_t bits;
    // memcpy copies the double's bit pattern into an integer, which is then sent as 8
    // little-endian bytes under type 0x6D.
    std::memcpy(&bits, &v, 8);
    Encoder e;
    e.u8(0x6D).u8(8).u8(8).u64(bits);
    return param(name, e);
}

Param nvarcharParam(const std::string& name, const std::optional<std::string>& v,
                    std::size_t maxChars, std::size_t chunkBytes, bool output) {
    Encoder e;
    e.u8(0xE7);
    // maxChars above 4000 selects the PLP form, with a maximum length of 0xFFFF. It sends a u64
    // total byte count, chunks that each carry a u32 length, and a zero-length end marker. NULL is
    // a total of all ones with no chunks. For example, 10000 bytes with chunkBytes 1000 gives ten
    // chunks.
    if (maxChars > 4000) {
        e.u16(0xFFFF).raw(kCollation);
        if (!v) {
            e.u64(~std::uint64_t{0});
            return param(name, e, output);
        }
        Encoder text;
        text.utf16(*v);
        e.u64(text.b.size());
        for (std::size_t at = 0; at < text.b.size(); at += chunkBytes) {
            const std::size_t n = std::min(chunkBytes, text.b.size() - at);
            e.u32(static_cast<std::uint32_t>(n));
            e.b.insert(e.b.end(), text.b.begin() + static_cast<std::ptrdiff_t>(at),
                       text.b.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        e.u32(0);
        return param(name, e, output);
    }
    // In the sized form, both the maximum and the actual length are given in bytes, two per UTF-16
    // unit, and NULL is the length 0xFFFF.
    e.u16(static_cast<std::uint16_t>(maxChars * 2)).raw(kCollation);
    if (!v) {
        e.u16(0xFFFF);
    } else {
        e.u16(static_cast<std::uint16_t>(utf16Length(*v) * 2)).utf16(*v);
    }
    return param(name, e, output);
}

Param varcharParam(const std::string& name, const Bytes& cp1251, std::uint16_t maxBytes) {
    Encoder e;
    // The bytes are sent as given, with no conversion, and their count is cast to 16 bits.
    e.u8(0xA7)
        .u16(maxBytes)
        .raw(kCollation)
        .u16(static_cast<std::uint16_t>(cp1251.size()))
        .raw(cp1251);
    return param(name, e);
}

Param ntextParam(const std::string& name, const std::string& v) {
    Encoder text;
    text.utf16(v);
    Encoder e;
    // Type 0x63 has a 4-byte maximum and a 4-byte byte count before the UTF-16 text. This helper
    // has no way to send NULL.
    e.u8(0x63)
        .u32(0x7FFFFFFF)
        .raw(kCollation)
        .u32(static_cast<std::uint32_t>(text.b.size()))
        .raw(text.b);
    return param(name, e);
}

Param datetimeParam(const std::string& name, std::int32_t days, std::uint32_t ticks) {
    Encoder e;
    // The value is days and then 1/300-second ticks, each as 4 little-endian bytes. A negative day
    // count goes out in two's complement through the cast.
    e.u8(0x6F).u8(8).u8(8).u32(static_cast<std::uint32_t>(days)).u32(ticks);
    return param(name, e);
}

Param datetime2Param(const std::string& name, std::uint32_t days, std::uint64_t hundredNs) {
    Encoder e;
    // Type 0x2A with scale 7 and length 8 is followed by 5 bytes of 100 ns units and 3 bytes of
    // days. Bits of hundredNs above 40 and bits of days above 24 are dropped.
    e.u8(0x2A).u8(7).u8(8);
    for (int i = 0; i < 5; ++i) e.u8(static_cast<std::uint8_t>((hundredNs >> (8 * i)) & 0xFF));
    for (int i = 0; i < 3; ++i) e.u8(static_cast<std::uint8_t>((days >> (8 * i)) & 0xFF));
    return param(name, e);
}

Param bitParam(const std::string& name, bool v) {
    Encoder e;
    e.u8(0x68).u8(1).u8(1).u8(v ? 1 : 0);
    return param(name, e);
}

Param decimalParam(const std::string& name, std::uint8_t precision, std::uint8_t scale,
                   bool positive, std::uint64_t magnitude) {
    Encoder e;
    // Type 0x6A and length 9 come first, then precision, scale and the value's length 9. The value
    // is a sign byte (1 for positive) and an 8-byte magnitude worth magnitude / 10^scale, so 1999
    // at scale 2 is 19.99.
    e.u8(0x6A).u8(9).u8(precision).u8(scale).u8(9).u8(positive ? 1 : 0).u64(magnitude);
    return param(name, e);
}

Bytes rpc(std::uint16_t procId, const std::string& procName, const std::vector<Param>& params,
          std::uint64_t descriptor) {
    Encoder e;
    e.raw(allHeaders(descriptor));
    // An empty name sends 0xFFFF and the numeric id in place of a name. The u16 0 that follows is
    // the option flags. Each parameter is then its one-byte-length name, its status byte and the
    // helper's type and value bytes.
    if (procName.empty())
        e.u16(0xFFFF).u16(procId);
    else
        e.u16(static_cast<std::uint16_t>(utf16Length(procName))).utf16(procName);
    e.u16(0);
    for (const auto& p : params) e.bVarchar(p.name).u8(p.status).raw(p.typeAndValue);
    return e.b;
}

Bytes tmBegin(std::uint64_t descriptor) {
    Encoder e;
    // Request type 5 is followed by two zero bytes.
    e.raw(allHeaders(descriptor)).u16(5).u8(0).u8(0);
    return e.b;
}

Bytes tmEnd(std::uint16_t type, std::uint64_t descriptor, bool beginNew) {
    Encoder e;
    // The tests pass 7 to commit and 8 to roll back. A zero byte follows, and beginNew appends 1
    // and two zero bytes, which asks for a new transaction in the same request.
    e.raw(allHeaders(descriptor)).u16(type).u8(0);
    if (beginNew)
        e.u8(1).u8(0).u8(0);
    else
        e.u8(0);
    return e.b;
}

// ---- reading the reply ----

namespace {

// Reader holds a reference to the payload, which must outlive it. Every read goes through take,
// which moves pos forward.
struct Reader {
    const Bytes& b;
    std::size_t pos = 0;
    const std::uint8_t* take(std::size_t n) {
        // The check is written as n > size - pos rather than pos + n > size, so a huge n cannot
        // wrap the sum. pos never passes size, so the subtraction does not wrap either.
        if (n > b.size() - pos) throw std::runtime_error("reply ends inside a token");
        const std::uint8_t* p = b.data() + pos;
        pos += n;
        return p;
    }
    std::uint8_t u8() { return *take(1); }
    std::uint16_t u16() {
        auto p = take(2);
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::uint32_t u32() {
        auto p = take(4);
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
    }
    std::uint64_t u64() {
        // The low word is read in its own statement. If both u32() calls were in one expression,
        // their order of evaluation would be unspecified.
        const std::uint64_t lo = u32();
        return lo | (std::uint64_t{u32()} << 32);
    }
    Bytes bytes(std::size_t n) {
        auto p = take(n);
        return Bytes(p, p + n);
    }
    // chars counts UTF-16 units, so 2 * chars bytes are read.
    std::string utf16(std::size_t chars) { return tds::utf16leToUtf8(bytes(chars * 2)); }
};

// Civil date of a day number counted from 0001-01-01.
std::string dateText(std::int64_t daysFrom0001) {
    // This moves the count so that years start in March, which puts the leap day at the end of the
    // year. Eras are 400-year blocks of 146097 days.
    std::int64_t z = daysFrom0001 - 719162 + 719468;  // to days since 1970, then shifted
    // This is floor division, so a negative z still falls into the correct era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the previous March-based year, so the civil year is one
    // higher.
    if (m <= 2) ++y;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d));
    return buf;
}

// TypeInfo keeps only what readValue needs. precision and scale stay 0 for types that have none.
struct TypeInfo {
    std::uint8_t id = 0;
    std::uint32_t maxLength = 0;
    std::uint8_t precision = 0, scale = 0;
};

TypeInfo readTypeInfo(Reader& r) {
    TypeInfo t;
    t.id = r.u8();
    // 0x28 has no further bytes, and 0x2A has a scale byte. The single-length ids have one length
    // byte, 0x6A and 0x6C add precision and scale, and the two string ids have a 2-byte maximum
    // plus the collation. Any other id throws.
    switch (t.id) {
        case 0x26:
        case 0x68:
        case 0x6D:
        case 0x6F:
            t.maxLength = r.u8();
            break;
        case 0x6A:
        case 0x6C:
            t.maxLength = r.u8();
            t.precision = r.u8();
            t.scale = r.u8();
            break;
        case 0x28:
            break;
        case 0x2A:
            t.scale = r.u8();
            break;
        case 0xE7:
        case 0xA7:
            t.maxLength = r.u16();
            // A string column with any other collation throws, so the two text conversions in
            // readValue only ever see the collation the tests send.
            if (r.bytes(5) != kCollation) throw std::runtime_error("unexpected collation");
            break;
        default:
            throw std::runtime_error("unknown type " + std::to_string(t.id));
    }
    return t;
}

// Returns the value as text, or "NULL", and leaves its undecoded bytes in raw. raw is not written
// when the value is NULL.
std::string readValue(Reader& r, const TypeInfo& t, Bytes& raw) {
    auto text = [&](const Bytes& data) {
        if (t.id == 0xE7) return tds::utf16leToUtf8(data);
        return tds::cp1251ToUtf8(std::string(data.begin(), data.end()));
    };
    // A maximum length of 0xFFFF marks the PLP form: an 8-byte total followed by u32-prefixed
    // chunks up to a zero-length one. The chunks' sum must equal the total.
    if ((t.id == 0xE7 || t.id == 0xA7) && t.maxLength == 0xFFFF) {
        const std::uint64_t total = r.u64();
        if (total == ~std::uint64_t{0}) return "NULL";
        Bytes data;
        for (;;) {
            const std::uint32_t n = r.u32();
            if (n == 0) break;
            Bytes chunk = r.bytes(n);
            data.insert(data.end(), chunk.begin(), chunk.end());
        }
        if (data.size() != total) throw std::runtime_error("PLP length differs from its chunks");
        raw = data;
        return text(data);
    }
    if (t.id == 0xE7 || t.id == 0xA7) {
        const std::uint16_t n = r.u16();
        if (n == 0xFFFF) return "NULL";
        raw = r.bytes(n);
        return text(raw);
    }
    // All other types have a one-byte length, and 0 means NULL.
    const std::uint8_t n = r.u8();
    if (n == 0) return "NULL";
    raw = r.bytes(n);
    auto le = [&](std::size_t from, std::size_t count) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < count; ++i) v |= std::uint64_t{raw[from + i]} << (8 * i);
        return v;
    };
    char buf[96];
    switch (t.id) {
        case 0x26: {
            std::int64_t v = static_cast<std::int64_t>(le(0, n));
            // Lengths 2 and 4 are sign-extended from their top bit, so the bytes FE FF give 65534
            // - 65536 = -2. Length 8 is already signed by the cast, and length 1 stays unsigned.
            if (n < 8 && n > 1 && (raw[n - 1] & 0x80)) v -= std::int64_t{1} << (8 * n);
            return std::to_string(v);
        }
        case 0x68:
            return raw[0] ? "1" : "0";
        case 0x6D: {
            // Length 4 is a real printed with 7 significant digits, and length 8 a float printed
            // with 15, so 0.25 and 0.75 print exactly.
            if (n == 4) {
                const auto bits = static_cast<std::uint32_t>(le(0, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(f));
            } else {
                const std::uint64_t bits = le(0, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                std::snprintf(buf, sizeof buf, "%.15g", d);
            }
            return buf;
        }
        case 0x6F: {
            const auto days = static_cast<std::int32_t>(le(0, 4));
            const auto ticks = static_cast<std::int64_t>(le(4, 4));
            // Ticks are 1/300 s, so multiplying by 10 and dividing by 3 gives milliseconds. The +
            // 1 makes 299 ticks give (2990 + 1) / 3 = 997 ms rather than 996.
            const std::int64_t ms = (ticks * 10 + 1) / 3;
            std::snprintf(
                buf, sizeof buf, " %02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
            // Adding 693595 moves the DATETIME day count to dateText's origin. Day 45350 becomes
            // 738945, the same number the tests give datetime2Param for that day.
            return dateText(days + 693595) + buf;
        }
        case 0x28:
            // DATE is 3 bytes of days that already count from dateText's origin.
            return dateText(static_cast<std::int64_t>(le(0, 3)));
        case 0x6A: {
            // the magnitude fits 64 bits in these tests
            const std::uint64_t v = le(1, std::min<std::size_t>(n - 1, 8));
            std::string digits = std::to_string(v);
            while (digits.size() <= t.scale) digits.insert(digits.begin(), '0');
            // The zero padding above ensures a digit before the point: 5 at scale 2 becomes 005
            // and then 0.05.
            if (t.scale) digits.insert(digits.size() - t.scale, ".");
            // A sign byte of 0 means negative.
            return (raw[0] ? "" : "-") + digits;
        }
        default:
            throw std::runtime_error("no reader for type " + std::to_string(t.id));
    }
}

}  // namespace

// Decodes tokens until the payload ends. An unknown token, a short read or a length that disagrees
// with its contents throws std::runtime_error. current holds the columns of the latest
// COLMETADATA, because ROW tokens carry no types of their own. A ROW before any COLMETADATA gives
// a token with no values.
std::vector<Token> readTokens(const Bytes& payload) {
    std::vector<Token> tokens;
    Reader r{payload};
    std::vector<TypeInfo> current;
    while (r.pos < payload.size()) {
        Token t;
        t.type = r.u8();
        switch (t.type) {
            case kDone:
            case kDoneProc:
            case kDoneInProc:
                t.status = r.u16();
                t.command = r.u16();
                t.count = r.u64();
                break;
            case kError:
            case kInfo: {
                // end is taken right after the 2-byte length, so it marks the end of the token's
                // body. The fields read must reach exactly that point.
                const std::size_t end = r.u16() + r.pos;
                t.number = static_cast<std::int32_t>(r.u32());
                t.state = r.u8();
                t.severity = r.u8();
                t.text = r.utf16(r.u16());
                t.server = r.utf16(r.u8());
                t.procedure = r.utf16(r.u8());
                t.line = static_cast<std::int32_t>(r.u32());
                if (r.pos != end) throw std::runtime_error("message token length is wrong");
                break;
            }
            case kEnvChange: {
                const std::size_t end = r.u16() + r.pos;
                t.envType = r.u8();
                // Types up to 6 carry UTF-16 text, with lengths counted in characters. Higher
                // types, such as 8 to 10 from transaction requests, carry raw bytes.
                const bool text = t.envType <= 6;
                const std::size_t unit = text ? 2 : 1;
                t.newValue = r.bytes(r.u8() * unit);
                t.oldValue = r.bytes(r.u8() * unit);
                if (text) t.text = tds::utf16leToUtf8(t.newValue);
                if (r.pos != end) throw std::runtime_error("ENVCHANGE length is wrong");
                break;
            }
            case kLoginAck: {
                const std::size_t end = r.u16() + r.pos;
                // One byte before the version and four bytes after the name are skipped. The TDS
                // version is read big-endian, unlike every other field here.
                r.u8();
                auto v = r.bytes(4);
                t.tdsVersion = (std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) |
                               (std::uint32_t{v[2]} << 8) | v[3];
                t.text = r.utf16(r.u8());
                r.bytes(4);
                if (r.pos != end) throw std::runtime_error("LOGINACK length is wrong");
                break;
            }
            case kColMetadata: {
                const std::uint16_t n = r.u16();
                current.clear();
                for (std::uint16_t i = 0; i < n; ++i) {
                    // A 4-byte field before each column's flags is skipped.
                    r.u32();
                    Token::Column c;
                    c.flags = r.u16();
                    const TypeInfo ti = readTypeInfo(r);
                    c.typeId = ti.id;
                    c.maxLength = ti.maxLength;
                    c.precision = ti.precision;
                    c.scale = ti.scale;
                    c.name = r.utf16(r.u8());
                    t.columns.push_back(c);
                    current.push_back(ti);
                }
                break;
            }
            case kRow:
                for (const auto& ti : current) {
                    Bytes raw;
                    t.values.push_back(readValue(r, ti, raw));
                    t.rawValues.push_back(raw);
                }
                break;
            case kReturnStatus:
                t.returnStatus = static_cast<std::int32_t>(r.u32());
                break;
            case kReturnValue: {
                // After the ordinal and the name, one byte, a 4-byte field and a 2-byte field are
                // skipped. The type info and a single value follow.
                t.ordinal = r.u16();
                t.text = r.utf16(r.u8());
                r.u8();
                r.u32();
                r.u16();
                const TypeInfo ti = readTypeInfo(r);
                Token::Column c;
                c.typeId = ti.id;
                c.maxLength = ti.maxLength;
                t.columns.push_back(c);
                Bytes raw;
                t.values.push_back(readValue(r, ti, raw));
                t.rawValues.push_back(raw);
                break;
            }
            default:
                throw std::runtime_error("unknown token " + std::to_string(t.type));
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// The names are joined by single spaces. ENVCHANGE gets its type number appended, as in
// ENVCHANGE8, and any unknown type prints as ?.
std::string tokenNames(const std::vector<Token>& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty()) out += ' ';
        switch (t.type) {
            case kDone:
                out += "DONE";
                break;
            case kDoneProc:
                out += "DONEPROC";
                break;
            case kDoneInProc:
                out += "DONEINPROC";
                break;
            case kError:
                out += "ERROR";
                break;
            case kInfo:
                out += "INFO";
                break;
            case kEnvChange:
                out += "ENVCHANGE" + std::to_string(t.envType);
                break;
            case kLoginAck:
                out += "LOGINACK";
                break;
            case kColMetadata:
                out += "COLMETADATA";
                break;
            case kRow:
                out += "ROW";
                break;
            case kReturnStatus:
                out += "RETURNSTATUS";
                break;
            case kReturnValue:
                out += "RETURNVALUE";
                break;
            default:
                out += "?";
        }
    }
    return out;
}

}  // namespace tdstest
