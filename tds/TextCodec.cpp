/*
 * Converts text between the UTF-8 used inside the program and the wire encodings: UTF-16LE through
 * the values helpers, and code page 1251 through iconv. Each CP1251 direction keeps one Converter
 * per thread, and its run method pushes the input through iconv in pieces. Any sequence iconv
 * rejects is replaced by a marker and stepped over, so bad input does not stop a conversion.
 */
#include "tds/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "values/Utf16.h"

namespace tds {

namespace {

// An iconv conversion opened once per thread.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        // iconv_open signals failure with (iconv_t)-1; throwing here makes the caller's
        // thread_local throw on its first use in that thread.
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
        // Room for four output bytes per input byte; if iconv still fills it, the E2BIG case below
        // keeps what was converted and goes round again with an empty buffer.
        std::vector<char> buf(in.size() * 4 + 16);
        // Resets the shift state, so nothing left over from an earlier string affects this one.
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
            // Any error other than a full buffer means a sequence at pos that iconv cannot take:
            // bad is appended and skip decides how far to step past it.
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
    return values::utf8ToUtf16(utf8);
}

std::string utf16leToUtf8(std::span<const std::uint8_t> bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return values::utf16ToUtf8(text);
}

std::string utf8ToCp1251(std::string_view utf8) {
    thread_local Converter converter("CP1251", "UTF-8");
    return converter.run(utf8, "?", [](std::string_view in, std::size_t pos) {
        std::size_t p = pos;
        // Steps over one whole UTF-8 sequence, so a four-byte character missing from the code page
        // yields a single '?', not four.
        values::nextCodePoint(in, p);
        return p - pos;
    });
}

std::string cp1251ToUtf8(std::string_view bytes) {
    // Skipping exactly one byte per failure gives one U+FFFD for each byte iconv rejects.
    thread_local Converter converter("UTF-8", "CP1251");
    // 0x98 is the one byte the code page leaves undefined
    return converter.run(bytes, "\xEF\xBF\xBD",
                         [](std::string_view, std::size_t) { return std::size_t{1}; });
}

}  // namespace tds
