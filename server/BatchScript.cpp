/*
 * Cuts a T-SQL script into batches at separator lines, in the way that GO divides a script. A
 * separator is a line holding only GO in any letter case, with spaces, tabs or carriage returns
 * around it.
 */
#include "server/BatchScript.h"

namespace server {

bool BatchScript::isSeparator(std::string_view line) {
    std::size_t a = line.find_first_not_of(" \t\r");
    // A blank line is not a separator.
    if (a == std::string_view::npos) return false;
    std::size_t b = line.find_last_not_of(" \t\r");
    std::string_view word = line.substr(a, b - a + 1);
    // Only the bare word counts, so "GO 5" or "GOTO" stay in the batch.
    return word.size() == 2 && (word[0] == 'G' || word[0] == 'g') &&
           (word[1] == 'O' || word[1] == 'o');
}

std::vector<std::string> BatchScript::split(std::string_view script) {
    std::vector<std::string> batches;
    std::string batch;
    auto flush = [&] {
        // Drops batches that are only whitespace, for example between two adjacent GO lines.
        if (batch.find_first_not_of(" \t\r\n") != std::string::npos) batches.push_back(batch);
        batch.clear();
    };
    std::size_t pos = 0;
    while (pos <= script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        std::string_view line = script.substr(pos, end - pos);
        if (isSeparator(line)) {
            flush();
        } else {
            batch.append(line);
            // Each kept line gets its newline back, so line numbers within a batch stay right.
            batch += '\n';
        }
        pos = end + 1;
    }
    flush();
    return batches;
}

}  // namespace server
