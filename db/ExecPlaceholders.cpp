/*
 * Rewrites a batch that is one bare "EXEC name" so it gets one "?" marker per parameter, keeping
 * the keyword as written; anything else, or a count of 0, comes back unchanged.
 */
#include "db/ExecPlaceholders.h"

#include "db/Values.h"

namespace db {

std::string withExecPlaceholders(std::string_view batch, std::size_t count) {
    std::string text(batch);
    if (count == 0) return text;
    std::size_t b = text.find_first_not_of(" \t\r\n");
    // Trailing blanks and semicolons are trimmed: "exec  dbo.p ;" with count 2 yields body "exec
    // dbo.p", name "dbo.p", and result "exec dbo.p ?, ?".
    std::size_t e = text.find_last_not_of(" \t\r\n;");
    if (b == std::string::npos) return text;
    std::string body = text.substr(b, e - b + 1);
    std::string folded = foldCase(body);
    std::size_t nameStart;
    if (folded.rfind("execute ", 0) == 0)
        nameStart = 8;
    else if (folded.rfind("exec ", 0) == 0)
        nameStart = 5;
    else
        return text;
    std::string name = body.substr(nameStart);
    name.erase(0, name.find_first_not_of(" \t\r\n"));
    // One name, nothing after it: no arguments, no markers, no second statement.
    if (name.empty() || name.find_first_of(" \t\r\n,?'@(=") != std::string::npos) return text;
    std::string out = body.substr(0, nameStart) + name + " ?";
    for (std::size_t i = 1; i < count; ++i) out += ", ?";
    return out;
}

}  // namespace db
