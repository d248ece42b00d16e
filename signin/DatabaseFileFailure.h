#pragma once

#include <QString>

namespace signin {

// The database file a data source names, when it names one rather than a server: a
// "file:" data source, a path, or a name ending in .db, .sqlite, .sqlite3 or .db3 (the
// file need not exist). Empty for a server's name.
QString databaseFileOf(const QString& dataSource);

// What the teacher is told, in one message, when the database file cannot be opened: the
// file, what is wrong with it (missing, read-only, not a database, unreadable) and what to
// do. The engine's own text only tells which: it is never shown. Empty when the file is
// not the trouble (a refused login, say): then the engine's own text stands.
QString databaseFileFailureText(const QString& file, const QString& engineText);

}  // namespace signin
