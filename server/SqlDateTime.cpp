// DATETIME as SQL Server keeps it (steps of 1/300 s) and DATETIME2 values beside it, and
// the SQLite functions of operators the printer must print with each operand once.

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "SqlFunctions.h"
#include "values/DateTimeText.h"

namespace server {

namespace {

constexpr std::int64_t kStepsPerMs = 10'000;  // 100 ns steps in a millisecond

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The 1/300 s step nearest to a moment given to the 100 ns.
std::int64_t datetimeTicks(DateTime t, int subMillisecond) {
    // ticks = steps * 300 / 10^7 = steps * 3 / 100000, rounded half up
    const std::int64_t steps = t.msecs * kStepsPerMs + subMillisecond;
    return floorDiv(steps * 3 + 50'000, 100'000);
}

}  // namespace

DateTime roundToDatetime(DateTime t, int subMillisecond) {
    const std::int64_t ticks = datetimeTicks(t, subMillisecond);
    // ticks * 10 / 3 ms, to the nearest millisecond: .xx0, .xx3, .xx7
    return DateTime{floorDiv(ticks * 10 + 1, 3)};
}

int subMillisecondOf(std::string_view text) {
    // the fraction follows the seconds: HH:MM:SS.fffffff
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return 0;
    auto dot = text.find('.', colon);
    if (dot == std::string_view::npos) return 0;
    int value = 0;
    int digits = 0;
    for (std::size_t i = dot + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        ++digits;
        if (digits > 3 && digits <= 7) value = value * 10 + (text[i] - '0');
    }
    for (int d = std::max(digits, 3); d < 7; ++d) value *= 10;
    return value;
}

std::string datetime2Text(DateTime t, int subMillisecond) {
    std::string text = formatIso(t);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", subMillisecond % 10'000);
    return text + buf;
}

namespace {

// CAST(CAST(x AS DATETIME) AS DATETIME2(7)): what a DATETIME holds, to the 100 ns, as
// SQL Server 2016 converts it before comparing it with a DATETIME2.
std::string datetimeAsDatetime2(DateTime t, int subMillisecond) {
    const std::int64_t ticks = datetimeTicks(t, subMillisecond);
    const std::int64_t steps = floorDiv(ticks * 100'000 + 1, 3);
    const std::int64_t ms = floorDiv(steps, kStepsPerMs);
    return datetime2Text(DateTime{ms}, static_cast<int>(steps - ms * kStepsPerMs));
}

void datetime2Function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto& session = *static_cast<Session*>(sqlite3_user_data(ctx));
    std::optional<DateTime> t;
    int sub = 0;
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            t = fromDays(sqlite3_value_double(argv[0]));
            break;
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
            std::string_view text(p ? p : "",
                                  static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
            t = parseDateText(text, session.dateFormat, -1);
            sub = subMillisecondOf(text);
        }
    }
    if (!t) {
        static const char* message =
            "Conversion failed when converting date and/or time from character string.";
        sqlite3_result_error(ctx, message, -1);
        return;
    }
    std::string out = datetimeAsDatetime2(*t, sub);
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// a ^ b on integers; NULL when either is NULL. A function, so that each operand is
// printed (and evaluated) once.
void xorFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) ^ sqlite3_value_int64(argv[1]));
}

}  // namespace

std::string exactDatetimeText(DateTime t, int subMillisecond) {
    return datetimeAsDatetime2(t, subMillisecond);
}

void registerDateTimeFunctions(sqlite3* db, Session* session) {
    // not deterministic: a text is read by the session's SET DATEFORMAT
    sqlite3_create_function_v2(db, "tsql_datetime2", 1, SQLITE_UTF8, session, datetime2Function,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_xor", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, session,
                               xorFunction, nullptr, nullptr, nullptr);
}

}  // namespace server
