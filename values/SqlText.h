#pragma once

// Text written into a T-SQL statement: a string literal and a bracketed name. Every
// statement the client builds from text that people typed quotes it through these.

#include <string>
#include <string_view>

namespace values {

// Every apostrophe of `text` doubled, as it stands inside a T-SQL string literal.
std::string doubledApostrophes(std::string_view text);
// A T-SQL string literal of `text`: an apostrophe, the text with its apostrophes doubled,
// an apostrophe (O'Neil gives 'O''Neil').
std::string sqlTextLiteral(std::string_view text);
// A bracketed T-SQL name: "[", the name with every "]" doubled, "]" (a]b gives [a]]b]).
std::string bracketedName(std::string_view name);

}  // namespace values
