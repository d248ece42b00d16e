#pragma once

// The SQLite functions and the collation that give the printed SQL its SQL Server
// meaning: tsql_ci (case-insensitive text order, Latin and Cyrillic), LIKE with T-SQL
// patterns, CAST/CONVERT, '+' on text, integer division errors, date parts.

#include <string>
#include <string_view>

#include "Engine.h"

struct sqlite3;

namespace server {

// Per-connection settings the functions read.
struct Session {
    std::string login;
    std::string dateFormat = "mdy";  // SET DATEFORMAT; SQL Server's us_english default
};

void registerFunctions(sqlite3* db, Session* session);

// The conversions of tsql_cast, for values the executor converts itself (variables,
// procedure arguments). typeName is upper case (INT, VARCHAR, DATETIME ...).
Value convertValue(const Value& v, const std::string& typeName, int length, int style, bool strict,
                   bool sourceIsDate, const Session& session);

// Text of a number the way SQL Server's CAST(x AS varchar) writes it.
std::string numberText(double d);

// SQL Server's DATETIME keeps time in steps of 1/300 s: the nearest step, written as
// milliseconds ending in 0, 3 or 7. `subMillisecond` is what lies beyond the millisecond,
// in 100 ns steps (0..9999).
DateTime roundToDatetime(DateTime t, int subMillisecond = 0);
// The 100 ns steps beyond the millisecond written in a date text ("...05.9975000": 5000).
int subMillisecondOf(std::string_view text);
// A DATETIME2(7) value as text, 'YYYY-MM-DD HH:MM:SS.fffffff': sorts and compares as it
// should with other such texts.
std::string datetime2Text(DateTime t, int subMillisecond);
// CAST(CAST(t AS DATETIME) AS DATETIME2(7)) as text: the 1/300 s step exactly, to the
// 100 ns (.997 stored is .9966667).
std::string exactDatetimeText(DateTime t, int subMillisecond);
// The functions of SqlDateTime.cpp (tsql_datetime2) and of the operators printed once
// (tsql_xor), registered with the others.
void registerDateTimeFunctions(sqlite3* db, Session* session);

}  // namespace server
