#include "db/odbc/OdbcConnectionString.h"

#include "db/Values.h"

namespace db {

namespace {

// An ODBC attribute value, braced when it holds characters that end or open one.
std::string odbcValue(const std::string& v) {
    if (v.find_first_of(";{}= ") == std::string::npos) return v;
    std::string out = "{";
    for (char c : v) out += c == '}' ? std::string("}}") : std::string(1, c);
    return out + "}";
}

bool startsWithNoCase(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           foldCase(s.substr(0, prefix.size())) == foldCase(std::string(prefix));
}

}  // namespace

std::string odbcConnectionString(const ConnectionString& oleDb, const OdbcSetup& setup) {
    std::string source = oleDb.dataSource();
    if (startsWithNoCase(source, "odbc:")) return source.substr(5);
    std::string tail;
    if (!oleDb.initialCatalog().empty()) tail += ";DATABASE=" + odbcValue(oleDb.initialCatalog());
    if (oleDb.contains("User ID")) tail += ";UID=" + odbcValue(oleDb.userId());
    if (oleDb.contains("Password")) tail += ";PWD=" + odbcValue(oleDb.password());
    // A data source may name FreeTDS without saying how to convert text; a later
    // attribute of the string wins over the data source's own, and other drivers pass
    // over a keyword they do not know.
    if (!source.empty() && setup.dataSourceExists)
        return "DSN=" + odbcValue(source) + ";ClientCharset=UTF-8" + tail;
    std::string host = source, port = "1433";
    if (std::size_t comma = source.rfind(','); comma != std::string::npos) {
        host = source.substr(0, comma);
        port = source.substr(comma + 1);
    }
    if (!setup.freeTdsInstalled)
        // Microsoft's driver takes the port after a comma; Optional encryption asks for
        // none unless the server insists, as FreeTDS does by default.
        return "DRIVER={ODBC Driver 18 for SQL Server};SERVER=" + odbcValue(host + "," + port) +
               ";Encrypt=Optional" + tail;
    return "DRIVER={FreeTDS};SERVER=" + odbcValue(host) + ";PORT=" + odbcValue(port) +
           ";TDS_Version=7.4;ClientCharset=UTF-8" + tail;
}

std::string odbcConnectionString(const ConnectionString& oleDb) {
    return odbcConnectionString(oleDb, odbcSetup(oleDb.dataSource()));
}

}  // namespace db
