/*
 * Turns one T-SQL batch into tokens, each carrying its kind, its text, its byte offset and its
 * line. Whitespace and both comment forms are skipped. Unclosed strings, quoted names and block
 * comments throw Error with SQL Server's numbers. Tokens come out in increasing offset, ending
 * with an End token at the batch's length, and the parser relies on that closing token.
 */
#include "Lexer.h"

#include "Engine.h"

namespace server {

namespace {

bool isWordStart(unsigned char c) {
    // Bytes of 0x80 and above start words, so multibyte UTF-8 letters stay within one word. A
    // leading # admits temporary table names.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c >= 0x80;
}

bool isWordChar(unsigned char c) {
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '@';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool Token::is(std::string_view word) const {
    // Matches only Word tokens, ignoring ASCII letter case. Quoted names and strings never match a
    // keyword.
    if (kind != TokenKind::Word || text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char a = text[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        char b = word[i];
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

std::vector<Token> Lexer::tokenize(std::string_view s) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = s.size();
    // lines counted up to each token, for the line an error or message names
    std::size_t counted = 0;
    std::uint32_t line = 1;
    // Newlines are counted lazily up to each token's offset. Since offsets only grow, the whole
    // batch is scanned once.
    auto push = [&](TokenKind kind, std::string text, std::size_t at) {
        for (; counted < at && counted < n; ++counted)
            if (s[counted] == '\n') ++line;
        tokens.push_back(Token{kind, std::move(text), static_cast<std::uint32_t>(at), line});
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        // The newline is left in place, so the whitespace branch consumes it.
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // SQL Server nests block comments.
            int depth = 0;
            std::size_t j = i;
            while (j < n) {
                if (s[j] == '/' && j + 1 < n && s[j + 1] == '*') {
                    ++depth;
                    j += 2;
                } else if (s[j] == '*' && j + 1 < n && s[j + 1] == '/') {
                    --depth;
                    j += 2;
                    if (depth == 0) break;
                } else {
                    ++j;
                }
            }
            // The scan reached the end with an opener still unmatched.
            if (depth != 0) throw Error("Missing end comment mark '*/'.", 113, 15);
            i = j;
            continue;
        }
        const std::size_t start = i;
        // An N prefix counts only when an apostrophe follows at once. Otherwise N begins a word.
        if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'')) {
            if (c != '\'') ++i;
            ++i;
            std::string value;
            bool closed = false;
            while (i < n) {
                if (s[i] == '\'') {
                    // A doubled apostrophe stands for one, so 'it''s' yields it's. The token's
                    // text holds the value without its quotes.
                    if (i + 1 < n && s[i + 1] == '\'') {
                        value += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                throw Error("Unclosed quotation mark after the character string '" + value + "'.",
                            105, 15);
            push(TokenKind::String, std::move(value), start);
            continue;
        }
        if (c == '[' || c == '"') {
            // Brackets close with ], and double quotes close with ". Inside, the closer is
            // doubled, so [a]]b] yields a]b.
            const char close = c == '[' ? ']' : '"';
            ++i;
            std::string value;
            bool closed = false;
            while (i < n) {
                if (s[i] == close) {
                    if (i + 1 < n && s[i + 1] == close) {
                        value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                throw Error("Unclosed quotation mark after the character string '" + value + "'.",
                            105, 15);
            push(TokenKind::QuotedName, std::move(value), start);
            continue;
        }
        if (c == '@') {
            ++i;
            // A second @ admits system names such as @@ROWCOUNT. A lone @ still yields a
            // one-character Variable token.
            if (i < n && s[i] == '@') ++i;
            while (i < n && isWordChar(static_cast<unsigned char>(s[i]))) ++i;
            push(TokenKind::Variable, std::string(s.substr(start, i - start)), start);
            continue;
        }
        // A leading dot counts only before a digit, so .5 is a number while a lone dot is a
        // Symbol.
        if (isDigit(static_cast<char>(c)) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
            bool decimal = false;
            while (i < n && isDigit(s[i])) ++i;
            if (i < n && s[i] == '.') {
                decimal = true;
                ++i;
                while (i < n && isDigit(s[i])) ++i;
            }
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
                // The exponent is taken only if a digit follows. Otherwise 1e yields Integer 1,
                // then Word e.
                if (j < n && isDigit(s[j])) {
                    decimal = true;
                    i = j;
                    while (i < n && isDigit(s[i])) ++i;
                }
            }
            push(decimal ? TokenKind::Decimal : TokenKind::Integer,
                 std::string(s.substr(start, i - start)), start);
            continue;
        }
        if (isWordStart(c)) {
            while (i < n && isWordChar(static_cast<unsigned char>(s[i]))) ++i;
            push(TokenKind::Word, std::string(s.substr(start, i - start)), start);
            continue;
        }
        if (c == '?') {
            ++i;
            push(TokenKind::Placeholder, "?", start);
            continue;
        }
        // The two-character operators are tried before single characters, so <> stays one Symbol
        // rather than < and >.
        static constexpr std::string_view twoChar[] = {"<>", "!=", "<=", ">=", "!<",
                                                       "!>", "+=", "-=", "*=", "/="};
        bool matched = false;
        if (i + 1 < n) {
            for (std::string_view op : twoChar) {
                if (s.substr(i, 2) == op) {
                    push(TokenKind::Symbol, std::string(op), start);
                    i += 2;
                    matched = true;
                    break;
                }
            }
        }
        if (matched) continue;
        ++i;
        push(TokenKind::Symbol, std::string(1, static_cast<char>(c)), start);
    }
    // Placed at the batch's length, so the line count covers the whole text.
    push(TokenKind::End, "", n);
    return tokens;
}

// Returns the token's text as it stands for every kind. Strings and quoted names come without
// their quotes.
std::string tokenDisplay(const Token& token) {
    switch (token.kind) {
        case TokenKind::String:
            return token.text;
        case TokenKind::QuotedName:
            return token.text;
        default:
            return token.text;
    }
}

}  // namespace server
