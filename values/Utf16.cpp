/*
 * Decodes UTF-8 one code point at a time, checking every sequence, and converts it to and from
 * UTF-16. nextCodePoint validates the lead byte, the continuation bytes, the length, overlong
 * forms, the range and surrogates. utf8ToUtf16 splits code points above 16 bits into pairs.
 * utf16ToUtf8 joins pairs and encodes them with appendUtf8.
 */
#include "values/Utf16.h"

namespace values {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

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

}  // namespace

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    // The caller must ensure i < s.size().
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    char32_t cp = lead;
    // Only F0..F4 can start a valid four-byte sequence; F5..FF, C0, C1 and stray continuation
    // bytes 80..BF fall through to U+FFFD.
    if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07u;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0x80) {
        ++i;
        return kReplacement;
    }
    // A sequence cut short by the end of the text: with size 3, i=1 and extra=2, the check 3 >= 3
    // gives U+FFFD.
    if (i + extra >= s.size()) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF (F4 90 80
    // 80) and surrogate code points.
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Each code point takes no more UTF-16 units than it took UTF-8 bytes, so this never needs to
    // grow.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = nextCodePoint(utf8, i);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // U+1F600 becomes 0xF600, then high 0xD83D and low 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t u = text[i];
        // A high surrogate joins with the next unit only when that unit is a low surrogate.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = text[i + 1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
    return out;
}

}  // namespace values
