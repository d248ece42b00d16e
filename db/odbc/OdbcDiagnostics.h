#pragma once

#include <vector>

#include "db/ServerError.h"
#include "db/odbc/OdbcApi.h"

namespace db::odbc {

using Message = ServerError::Message;

// Every diagnostic record of a handle, in order, with the driver's prefixes stripped.
// Wide records are read where the narrow ones may be garbled (a failed login, whose
// text the driver has not yet learned to convert).
std::vector<Message> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, bool wide = false);

// Throws the failure these records describe: the first error's text, number and
// SQLSTATE shown, every record kept. `earlier` are messages of the same request that
// came before (warnings of a batch's earlier statements).
[[noreturn]] void raise(std::vector<Message> earlier, std::vector<Message> now);

// Throws when `rc` is a failure of the call that gave it on this handle.
void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle);

}  // namespace db::odbc
