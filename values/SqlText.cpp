/*
 * Doubles a quote character inside text so it stays part of a T-SQL literal or bracketed name.
 */
#include "values/SqlText.h"

namespace values {

namespace {

std::string doubled(std::string_view text, char c) {
    std::string out;
    // Two spare bytes cover a couple of doubled characters; the string grows if more are needed.
    out.reserve(text.size() + 2);
    for (char x : text) {
        out += x;
        if (x == c) out += c;
    }
    return out;
}

}  // namespace

std::string doubledApostrophes(std::string_view text) {
    return doubled(text, '\'');
}

std::string sqlTextLiteral(std::string_view text) {
    return "'" + doubled(text, '\'') + "'";
}

std::string bracketedName(std::string_view name) {
    return "[" + doubled(name, ']') + "]";
}

}  // namespace values
