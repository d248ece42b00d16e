// What differs between unixODBC and the Windows driver manager, in one place.

#include "db/Values.h"
#include "db/odbc/OdbcApi.h"
#include "db/odbc/OdbcConnectionString.h"

namespace db {

namespace {

// An environment handle for a look-up, freed on every path.
class Environment {
  public:
    Environment() {
        if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            h = SQL_NULL_HENV;
        else if (!odbc::succeeded(SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION,
                                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
            release();
    }
    ~Environment() { release(); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    void release() {
        if (h != SQL_NULL_HENV) static_cast<void>(SQLFreeHandle(SQL_HANDLE_ENV, h));
        h = SQL_NULL_HENV;
    }
    SQLHENV h = SQL_NULL_HENV;
};

// True when `list` (SQLDataSources or SQLDrivers) names `wanted`, case aside. A driver
// manager that cannot be asked knows of nothing.
template <typename Next>
bool listed(const std::string& wanted, Next next) {
    Environment env;
    if (env.h == SQL_NULL_HENV) return false;
    std::string folded = foldCase(wanted);
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // Bounded by the entries configured; the cap only guards against a driver manager
    // that never says "no more".
    for (int i = 0; i < 10000; ++i) {
        SQLCHAR name[256] = {0};
        if (!odbc::succeeded(next(env.h, direction, name, static_cast<SQLSMALLINT>(sizeof name))))
            return false;
        direction = SQL_FETCH_NEXT;
        if (foldCase(reinterpret_cast<const char*>(name)) == folded) return true;
    }
    return false;
}

}  // namespace

OdbcSetup odbcSetup(const std::string& dataSource) {
    OdbcSetup setup;
    if (!dataSource.empty())
        setup.dataSourceExists =
            listed(dataSource, [](SQLHENV env, SQLUSMALLINT dir, SQLCHAR* name, SQLSMALLINT size) {
                SQLCHAR description[512];
                SQLSMALLINT nameLen = 0, descLen = 0;
                return SQLDataSources(env, dir, name, size, &nameLen, description,
                                      static_cast<SQLSMALLINT>(sizeof description), &descLen);
            });
#ifdef _WIN32
    // Windows has no FreeTDS unless someone installed it; Microsoft's driver is the usual one.
    setup.freeTdsInstalled =
        listed("FreeTDS", [](SQLHENV env, SQLUSMALLINT dir, SQLCHAR* name, SQLSMALLINT size) {
            SQLCHAR attributes[1024];
            SQLSMALLINT nameLen = 0, attrLen = 0;
            return SQLDrivers(env, dir, name, size, &nameLen, attributes,
                              static_cast<SQLSMALLINT>(sizeof attributes), &attrLen);
        });
#else
    // Debian's tdsodbc registers the driver as "FreeTDS"; it is the one this program is
    // packaged with.
    setup.freeTdsInstalled = true;
#endif
    return setup;
}

}  // namespace db
