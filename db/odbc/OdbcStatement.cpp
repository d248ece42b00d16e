/*
 * Wraps one ODBC statement handle: parameters are bound into heap buffers kept by parameter
 * number, the text runs directly, and every result, whether rows or a row count, is gathered into
 * a BatchResult. Each Buffer sits behind its own unique_ptr, so its address stays fixed while
 * buffers_ grows, because the driver keeps pointers into it until the statement has run. check is
 * the one gate for return codes: it stores SQL_SUCCESS_WITH_INFO diagnostics and throws on failure
 * with them attached. Bind first, then execute; outputValue is read after execute, once collect
 * has walked every result.
 */
#include "db/odbc/OdbcStatement.h"

#include <algorithm>
#include <cstdio>

#include "db/Error.h"

namespace db::odbc {

// The storage one bound parameter needs until the statement has run.
struct Statement::Buffer {
    // Byte length of the value, or SQL_NULL_DATA; for an output parameter the driver writes the
    // returned length here.
    SQLLEN indicator = 0;
    std::int64_t integer = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    std::string text;
    Type type = Type::Null;
};

namespace {

// The least room an output text parameter gets, before the one byte added for the terminator.
constexpr std::size_t kOutputTextBytes = 8000;
// Longer texts go as NVARCHAR(MAX).
constexpr SQLULEN kLongestShortText = 4000;

// IsoText always carries the "T" and milliseconds; the SQLite form leaves ".fff" out when the
// milliseconds are zero, so whole seconds compare equal to text stored without them.
std::string dateTimeText(DateTime t, DateTimeForm form) {
    CivilTime c = civil(t);
    char buf[40];
    if (form == DateTimeForm::IsoText)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second, c.msec);
    else if (c.msec)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second, c.msec);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second);
    return buf;
}

// NUMERIC and DECIMAL with scale 0 become 64-bit integers and with any other scale become doubles;
// every type not listed, time and binary included, is read as text.
Type columnType(SQLSMALLINT sqlType, SQLSMALLINT scale) {
    switch (sqlType) {
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return Type::Integer;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            return scale == 0 ? Type::Integer : Type::Float;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return Type::Float;
        case SQL_DATE:
        case SQL_TYPE_DATE:
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP:
            return Type::DateTime;
        default:
            return Type::Text;
    }
}

// The ODBC fraction is in nanoseconds, so dividing by a million keeps whole milliseconds:
// 123456789 gives 123, and the sub-millisecond part is lost.
DateTime fromTimestamp(const SQL_TIMESTAMP_STRUCT& t) {
    return makeDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second,
                        static_cast<int>(t.fraction / 1000000u));
}

}  // namespace

Statement::Statement(SQLHDBC dbc, int timeoutSeconds, bool wide) : wide_(wide) {
    // A negative timeout is clamped to 0, which ODBC takes as no timeout.
    odbc::check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_), SQL_HANDLE_DBC, dbc);
    // A driver that cannot time statements out answers "option value changed", which is
    // no reason to refuse the statement; a refusal is.
    SQLRETURN rc = SQLSetStmtAttr(
        h_, SQL_ATTR_QUERY_TIMEOUT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(0, timeoutSeconds))), 0);
    if (!succeeded(rc)) {
        // The diagnostics belong to the handle, so they are read before it is freed.
        std::vector<Message> now = diagnostics(SQL_HANDLE_STMT, h_, wide_);
        static_cast<void>(SQLFreeHandle(SQL_HANDLE_STMT, h_));
        h_ = SQL_NULL_HSTMT;
        raise({}, std::move(now));
    }
}

Statement::~Statement() {
    // Nothing to report from here: the handle goes whatever the driver answers.
    if (h_ != SQL_NULL_HSTMT) static_cast<void>(SQLFreeHandle(SQL_HANDLE_STMT, h_));
}

// warnings_ is never cleared, so a failure carries every warning since the statement was made.
void Statement::check(SQLRETURN rc) {
    if (rc == SQL_SUCCESS) return;
    if (rc == SQL_SUCCESS_WITH_INFO) {
        std::vector<Message> now = diagnostics(SQL_HANDLE_STMT, h_, wide_);
        warnings_.insert(warnings_.end(), now.begin(), now.end());
        return;
    }
    // An invalid handle has no diagnostics to read, so it gets a fixed message and state.
    if (rc == SQL_INVALID_HANDLE)
        throw Error("The database driver was given a handle it does not know", 0, "HY000");
    raise(warnings_, diagnostics(SQL_HANDLE_STMT, h_, wide_));
}

void Statement::bind(SQLUSMALLINT number, const Value& v, bool output, Type declared,
                     DateTimeForm form) {
    // The vector grows to the highest number bound; numbers never bound stay null, and outputValue
    // returns an empty Value for them.
    if (buffers_.size() < number) buffers_.resize(number);
    auto& slot = buffers_[number - 1u];
    slot = std::make_unique<Buffer>();
    Buffer& b = *slot;
    SQLSMALLINT direction = output ? SQL_PARAM_INPUT_OUTPUT : SQL_PARAM_INPUT;
    // A NULL takes the declared type, so a NULL output integer still gets an integer buffer the
    // driver can fill.
    b.type = isNull(v) ? declared : typeOf(v);
    b.indicator = isNull(v) ? SQL_NULL_DATA : 0;
    // Date-times going in travel as text (see DateTimeForm); only an output parameter
    // needs the driver's own date-time buffer to receive its value.
    if (b.type == Type::DateTime && !output) {
        // A NULL date-time keeps empty text; its indicator already says SQL_NULL_DATA.
        if (!isNull(v)) b.text = dateTimeText(std::get<DateTime>(v), form);
        b.type = Type::Text;
    } else if (typeOf(v) == Type::Text) {
        b.text = std::get<std::string>(v);
    }
    SQLRETURN rc;
    switch (b.type) {
        case Type::Integer:
            if (!isNull(v)) b.integer = toInteger(v);
            rc = SQLBindParameter(h_, number, direction, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                  &b.integer, 0, &b.indicator);
            break;
        case Type::Float:
            if (!isNull(v)) b.real = toDouble(v);
            rc = SQLBindParameter(h_, number, direction, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.real, 0,
                                  &b.indicator);
            break;
        case Type::DateTime: {
            if (!isNull(v)) {
                CivilTime c = civil(std::get<DateTime>(v));
                b.timestamp.year = static_cast<SQLSMALLINT>(c.year);
                b.timestamp.month = static_cast<SQLUSMALLINT>(c.month);
                b.timestamp.day = static_cast<SQLUSMALLINT>(c.day);
                b.timestamp.hour = static_cast<SQLUSMALLINT>(c.hour);
                b.timestamp.minute = static_cast<SQLUSMALLINT>(c.minute);
                b.timestamp.second = static_cast<SQLUSMALLINT>(c.second);
                b.timestamp.fraction = static_cast<SQLUINTEGER>(c.msec) * 1000000u;
            }
            rc = SQLBindParameter(h_, number, direction, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                                  23, 3, &b.timestamp, sizeof b.timestamp, &b.indicator);
            break;
        }
        default: {
            // Text, and NULLs of no declared type, go as UTF-8 to a national (Unicode)
            // parameter, so the server keeps Cyrillic whatever its code page.
            std::size_t bytes = b.text.size();
            // An output text needs room for whatever comes back: a 10-byte input gets 8001 bytes,
            // and a 9000-byte input gets 9001.
            if (output) b.text.resize(std::max(bytes, kOutputTextBytes) + 1);
            // For input the indicator gives the length, so the text needs no terminator.
            if (!isNull(v)) b.indicator = static_cast<SQLLEN>(bytes);
            // The declared size is the usable room for output and the byte count for input, and
            // never below 1: a 5000-byte input declares 5000, which exceeds the short limit and
            // goes as SQL_WLONGVARCHAR.
            SQLULEN size = std::max<SQLULEN>(1, output ? b.text.size() - 1 : bytes);
            // An empty text gets one byte, so the pointer and buffer length passed below are never
            // empty.
            if (b.text.empty()) b.text.resize(1);
            rc = SQLBindParameter(h_, number, direction, SQL_C_CHAR,
                                  size > kLongestShortText ? SQL_WLONGVARCHAR : SQL_WVARCHAR, size,
                                  0, b.text.data(), static_cast<SQLLEN>(b.text.size()),
                                  &b.indicator);
            // A NULL with no declared type is marked Text, so outputValue reads it as text.
            b.type = Type::Text;
        }
    }
    check(rc);
}

// Out-of-range numbers, number 0, unbound slots and SQL_NULL_DATA all give an empty Value.
Value Statement::outputValue(SQLUSMALLINT number) const {
    if (number == 0 || number > buffers_.size() || !buffers_[number - 1u]) return {};
    const Buffer& b = *buffers_[number - 1u];
    if (b.indicator == SQL_NULL_DATA) return {};
    switch (b.type) {
        case Type::Integer:
            return b.integer;
        case Type::Float:
            return b.real;
        case Type::DateTime:
            return fromTimestamp(b.timestamp);
        default: {
            // The indicator can exceed the buffer when the value was cut, or be negative: with
            // 8001 bytes and an indicator of 9000, 8000 bytes are kept, and a negative indicator
            // gives an empty text.
            std::size_t n = std::min<std::size_t>(
                static_cast<std::size_t>(std::max<SQLLEN>(b.indicator, 0)), b.text.size() - 1);
            return b.text.substr(0, n);
        }
    }
}

BatchResult Statement::execute(const std::string& text) {
    SQLRETURN rc;
    if (wide_) {
        std::vector<SQLWCHAR> sql = toWide(text);
        // toWide ends with a terminator that the length leaves out.
        rc = SQLExecDirectW(h_, sql.data(), static_cast<SQLINTEGER>(sql.size() - 1));
    } else {
        // The narrow call takes a non-const pointer, so it gets a copy of the text.
        std::string sql = text;
        rc = SQLExecDirect(h_, reinterpret_cast<SQLCHAR*>(sql.data()),
                           static_cast<SQLINTEGER>(sql.size()));
    }
    BatchResult result;
    if (rc == SQL_NO_DATA) {
        // Nothing came back that counts or returns rows: a searched write that touched
        // no row, or every count hidden by SET NOCOUNT ON. Only the driver's own count
        // tells them apart; later results of the batch may still follow.
        SQLLEN rows = -1;
        check(SQLRowCount(h_, &rows));
        if (rows >= 0) result.rowsAffected = rows;
        // Moves on to the next result of the batch, if any.
        rc = SQLMoreResults(h_);
        if (rc == SQL_NO_DATA) return result;
    }
    // rc is either the first return code or the one from SQLMoreResults; collect starts reading at
    // whichever result is current.
    check(rc);
    collect(result);
    return result;
}

namespace {

// Reads one column's text in 4095-byte pieces, because each piece leaves one byte for the
// terminator: 10000 bytes come as 4095, 4095 and 1810.
Value readText(Statement& st, SQLUSMALLINT col) {
    // Long texts come in pieces; each piece but the last fills the buffer (and says so
    // with a truncation warning, which is no news to keep).
    std::string text;
    char buf[4096];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(st.handle(), col, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA) break;
        // SQL_SUCCESS_WITH_INFO counts as succeeded, so the truncation warnings of full pieces
        // never reach warnings_.
        if (!succeeded(rc)) st.check(rc);
        if (ind == SQL_NULL_DATA) return {};
        std::size_t room = sizeof buf - 1;
        // The indicator gives the bytes left, not the bytes in this piece; if that is unknown or
        // more than fits, the piece is a full buffer.
        std::size_t got = ind == SQL_NO_TOTAL || ind < 0 || static_cast<std::size_t>(ind) > room
                              ? room
                              : static_cast<std::size_t>(ind);
        text.append(buf, got);
        // SQL_SUCCESS means this piece was the last; an empty value ends here after appending
        // nothing.
        if (rc == SQL_SUCCESS) break;
    }
    return text;
}

// collect calls this once per column in ascending order. Warnings from these reads go through
// check and are kept.
Value readValue(Statement& st, SQLUSMALLINT col, Type type) {
    SQLLEN ind = 0;
    switch (type) {
        case Type::Integer: {
            std::int64_t v = 0;
            st.check(SQLGetData(st.handle(), col, SQL_C_SBIGINT, &v, sizeof v, &ind));
            if (ind == SQL_NULL_DATA) return {};
            return v;
        }
        case Type::Float: {
            double v = 0;
            st.check(SQLGetData(st.handle(), col, SQL_C_DOUBLE, &v, sizeof v, &ind));
            if (ind == SQL_NULL_DATA) return {};
            return v;
        }
        case Type::DateTime: {
            SQL_TIMESTAMP_STRUCT t{};
            st.check(SQLGetData(st.handle(), col, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind));
            if (ind == SQL_NULL_DATA) return {};
            return fromTimestamp(t);
        }
        default:
            return readText(st, col);
    }
}

}  // namespace

// Names are read into 256 units; the returned length is the full length, which can be larger, so
// it is clamped: a 300-character name keeps 255.
std::string Statement::describe(SQLUSMALLINT column, SQLSMALLINT& sqlType, SQLULEN& size,
                                SQLSMALLINT& scale) {
    SQLSMALLINT length = 0, nullable = 0;
    if (wide_) {
        SQLWCHAR name[256];
        constexpr SQLSMALLINT room = sizeof name / sizeof name[0];
        check(SQLDescribeColW(h_, column, name, room, &length, &sqlType, &size, &scale, &nullable));
        return fromWide(name,
                        static_cast<std::size_t>(std::clamp<SQLSMALLINT>(length, 0, room - 1)));
    }
    SQLCHAR name[256];
    constexpr SQLSMALLINT room = sizeof name;
    check(SQLDescribeCol(h_, column, name, room, &length, &sqlType, &size, &scale, &nullable));
    return std::string(reinterpret_cast<const char*>(name),
                       static_cast<std::size_t>(std::clamp<SQLSMALLINT>(length, 0, room - 1)));
}

// Loops over the results in the order the server sends them. A result with columns becomes a
// ResultSet, and one without columns gives a row count.
void Statement::collect(BatchResult& out) {
    // Bounded only by what the server sends: each turn reads one result.
    for (;;) {
        SQLSMALLINT count = 0;
        // Zero columns means the current result is a count, not rows.
        check(SQLNumResultCols(h_, &count));
        if (count > 0) {
            ResultSet rs;
            std::vector<Type> types;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
                SQLSMALLINT sqlType = 0, scale = 0;
                SQLULEN size = 0;
                Column column;
                column.name = describe(c, sqlType, size, scale);
                column.type = columnType(sqlType, scale);
                // Only text columns with a size below 2^30 record it; a larger reported size
                // leaves the column's size unset.
                if (column.type == Type::Text && size < 1u << 30)
                    column.size = static_cast<int>(size);
                // types runs in step with the columns, so each fetched row is read with the type
                // found here.
                types.push_back(column.type);
                rs.columns.push_back(std::move(column));
            }
            for (;;) {
                SQLRETURN rc = SQLFetch(h_);
                if (rc == SQL_NO_DATA) break;
                check(rc);
                std::vector<Value> row;
                row.reserve(types.size());
                for (std::size_t c = 0; c < types.size(); ++c)
                    row.push_back(readValue(*this, static_cast<SQLUSMALLINT>(c + 1), types[c]));
                rs.rows.push_back(std::move(row));
            }
            out.resultSets.push_back(std::move(rs));
        } else {
            SQLLEN rows = -1;
            check(SQLRowCount(h_, &rows));
            // Each later count overwrites the earlier one, so rowsAffected holds the batch's last
            // count.
            if (rows >= 0) out.rowsAffected = rows;
        }
        SQLRETURN rc = SQLMoreResults(h_);
        if (rc == SQL_NO_DATA) break;
        check(rc);
    }
}

}  // namespace db::odbc
