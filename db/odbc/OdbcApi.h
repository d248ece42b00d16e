#pragma once

// The ODBC API as both driver managers declare it: unixODBC here, odbc32 on Windows,
// where the system's types must be declared before the ODBC headers. Everything else
// in this folder uses only what both offer; the few calls whose answer differs by
// platform live in OdbcPlatform.cpp.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <string_view>
#include <vector>

namespace db::odbc {

inline bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// UTF-8 to the driver manager's wide characters (UTF-16 on both platforms), ending in a
// zero; bytes that are not UTF-8 become U+FFFD.
std::vector<SQLWCHAR> toWide(std::string_view utf8);
// Wide characters back to UTF-8.
std::string fromWide(const SQLWCHAR* text, std::size_t count);

}  // namespace db::odbc
