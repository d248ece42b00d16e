#pragma once

#include <string>

#include "db/ConnectionString.h"

namespace db {

// What this computer offers for reaching an SQL Server by name.
struct OdbcSetup {
    bool dataSourceExists = false;  // an ODBC data source is configured under that name
    bool freeTdsInstalled = true;   // the FreeTDS driver is registered with the driver manager
};

// The ODBC connection string an OLE DB one maps to (its Data Source names a server, a
// configured data source, or "odbc:" and a complete ODBC string, which is kept as it
// stands). The server is reached through FreeTDS (TDS 7.4) when it is installed, else
// through Microsoft's "ODBC Driver 18 for SQL Server"; a FreeTDS connection always gets
// ClientCharset=UTF-8, since the program's text is UTF-8 whatever the locale.
std::string odbcConnectionString(const ConnectionString& oleDb, const OdbcSetup& setup);

// The same with what the driver manager reports about this computer.
std::string odbcConnectionString(const ConnectionString& oleDb);

// Looks the data source and the drivers up (OdbcPlatform.cpp).
OdbcSetup odbcSetup(const std::string& dataSource);

}  // namespace db
