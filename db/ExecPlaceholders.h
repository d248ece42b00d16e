#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace db {

// A batch that is one bare "EXEC procedure" called with `count` parameters gets a
// placeholder for each ("EXEC p ?, ?"): what SQL Server needs to bind them, and what
// every backend sends, so a session's statements are the same on each. Any other batch
// comes back unchanged.
std::string withExecPlaceholders(std::string_view batch, std::size_t count);

}  // namespace db
