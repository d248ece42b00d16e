#include "tds/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace tds {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at `pos`, advancing it; malformed input yields U+FFFD.
char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
    const auto c = static_cast<unsigned char>(s[pos++]);
    if (c < 0x80) return c;
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= s.size()) return kReplacement;
        const auto d = static_cast<unsigned char>(s[pos]);
        if ((d & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (d & 0x3F);
        ++pos;
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// An iconv conversion opened once per thread.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; an input sequence it cannot take is replaced by `bad` and
    // skipped by `skip(in, pos)` bytes.
    template <typename Skip>
    std::string run(std::string_view in, std::string_view bad, Skip skip) {
        std::string out;
        std::vector<char> buf(in.size() * 4 + 16);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::size_t pos = 0;
        while (pos < in.size()) {
            char* src = const_cast<char*>(in.data() + pos);
            std::size_t srcLeft = in.size() - pos;
            char* dst = buf.data();
            std::size_t dstLeft = buf.size();
            const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
            pos = static_cast<std::size_t>(src - in.data());
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                out += bad;
                pos += skip(in, pos);
            }
        }
        return out;
    }

  private:
    iconv_t cd_;
};

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = decodeUtf8(utf8, pos);
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16leToUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = bytes[2 * i] | (char32_t{bytes[2 * i + 1]} << 8);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = bytes[2 * i + 2] | (char32_t{bytes[2 * i + 3]} << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

std::string utf8ToCp1251(std::string_view utf8) {
    thread_local Converter converter("CP1251", "UTF-8");
    return converter.run(utf8, "?", [](std::string_view in, std::size_t pos) {
        std::size_t p = pos;
        decodeUtf8(in, p);
        return p - pos;
    });
}

std::string cp1251ToUtf8(std::string_view bytes) {
    thread_local Converter converter("UTF-8", "CP1251");
    // 0x98 is the one byte the code page leaves undefined
    return converter.run(bytes, "\xEF\xBF\xBD",
                         [](std::string_view, std::size_t) { return std::size_t{1}; });
}

}  // namespace tds
