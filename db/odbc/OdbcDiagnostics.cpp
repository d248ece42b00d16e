/*
 * Reads every diagnostic record of an ODBC handle, through the narrow or the wide call, into
 * messages with the driver prefixes stripped, and turns failures into a ServerError. diagnostics
 * asks for records 1, 2, … until a read fails; raise picks the message to show and keeps all of
 * them; check does both for a call's return code.
 */
#include "db/odbc/OdbcDiagnostics.h"

#include <algorithm>

#include "db/odbc/OdbcBackend.h"

namespace db::odbc {

namespace {

// More records than any driver sends for one call; only a bound on the loop.
constexpr SQLSMALLINT kMaxRecords = 1000;

// Reads record `i` into `m`; when the text fills the buffer, the buffer grows to the reported
// length plus its zero and the record is read once more (a 1500-character text: 1024, then 1501).
// `rc` keeps the call's answer.
bool readNarrow(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT i, Message& m, SQLRETURN& rc) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    std::vector<SQLCHAR> text(1024);
    SQLSMALLINT len = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        rc = SQLGetDiagRec(type, handle, i, state, &native, text.data(),
                           static_cast<SQLSMALLINT>(text.size()), &len);
        if (!succeeded(rc)) return false;
        if (static_cast<std::size_t>(len) < text.size()) break;
        text.resize(static_cast<std::size_t>(len) + 1);  // longer than the buffer: read again
    }
    // A negative length counts as zero, and a text still longer after the second read is cut to
    // the buffer less its terminating zero.
    std::size_t n =
        std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(len, 0)), text.size() - 1);
    m.sqlState.assign(reinterpret_cast<const char*>(state), 5);
    m.nativeError = static_cast<int>(native);
    m.text = stripDriverPrefixes(std::string(reinterpret_cast<const char*>(text.data()), n));
    return true;
}

// The same as readNarrow through the wide call, converted to UTF-8 by fromWide.
bool readWide(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT i, Message& m, SQLRETURN& rc) {
    SQLWCHAR state[6] = {0};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> text(1024);
    SQLSMALLINT len = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        rc = SQLGetDiagRecW(type, handle, i, state, &native, text.data(),
                            static_cast<SQLSMALLINT>(text.size()), &len);
        if (!succeeded(rc)) return false;
        if (static_cast<std::size_t>(len) < text.size()) break;
        text.resize(static_cast<std::size_t>(len) + 1);
    }
    std::size_t n =
        std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(len, 0)), text.size() - 1);
    m.sqlState = fromWide(state, 5);
    m.nativeError = static_cast<int>(native);
    m.text = stripDriverPrefixes(fromWide(text.data(), n));
    return true;
}

// SQLSTATE class 01 marks a warning, not an error.
bool isWarning(const Message& m) {
    return m.sqlState.rfind("01", 0) == 0;
}

}  // namespace

std::vector<Message> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, bool wide) {
    std::vector<Message> out;
    for (SQLSMALLINT i = 1; i <= kMaxRecords; ++i) {
        Message m;
        SQLRETURN rc = SQL_SUCCESS;
        bool read = wide ? readWide(handleType, handle, i, m, rc)
                         : readNarrow(handleType, handle, i, m, rc);
        if (!read) break;  // SQL_NO_DATA after the last record
        out.push_back(std::move(m));
    }
    return out;
}

void raise(std::vector<Message> earlier, std::vector<Message> now) {
    // Shown when the driver left no record at all.
    Message shown{"HY000", 0, "The database driver reported a failure without a message"};
    // The first error wins over any warning before it; with warnings only, the first warning is
    // shown.
    auto error =
        std::find_if(now.begin(), now.end(), [](const Message& m) { return !isWarning(m); });
    if (error != now.end())
        shown = *error;
    else if (!now.empty())
        shown = now.front();
    earlier.insert(earlier.end(), now.begin(), now.end());
    throw ServerError(shown, std::move(earlier));
}

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) {
    if (succeeded(rc)) return;
    // An invalid handle has no records to read, so the message is fixed here.
    if (rc == SQL_INVALID_HANDLE)
        throw Error("The database driver was given a handle it does not know", 0, "HY000");
    raise({}, diagnostics(handleType, handle));
}

}  // namespace db::odbc
