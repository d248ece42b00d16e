/*
 * Turns a data source and a database engine's error text into a message the teacher can act on.
 * databaseFileOf decides whether the data source names a file at all. databaseFileFailureText then
 * checks the file system first and the engine's wording second. When neither explains the failure,
 * it returns an empty string, and the caller falls back to the engine's own text.
 */
#include "signin/DatabaseFileFailure.h"

#include <QDir>
#include <QFileInfo>

namespace signin {

namespace {

// Matching is a case-insensitive substring test. The first word found is enough, and an empty list
// never matches.
bool mentions(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

QString databaseFileOf(const QString& dataSource) {
    const QString source = dataSource.trimmed();
    // Only the five-character prefix is stripped. Example: "file:/srv/qor.db" gives "/srv/qor.db".
    if (source.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) return source.mid(5);
    if (source.contains(u'/') || source.contains(u'\\')) return source;
    const QString suffix = QFileInfo(source).suffix().toLower();
    for (const char* known : {"db", "sqlite", "sqlite3", "db3"})
        if (suffix == QLatin1String(known)) return source;
    return {};
}

QString databaseFileFailureText(const QString& file, const QString& engineText) {
    const QFileInfo info(file);
    const QString name = QDir::toNativeSeparators(info.absoluteFilePath());
    const QString setup = QStringLiteral(
        "Путь к базе записан в файле Data/QOR рядом с программой или в "
        "/etc/qor28/Data/QOR (его пишет qor28-setup).");
    // The file system is consulted before the engine text, so a missing file or a folder is
    // reported whatever the engine said.
    if (!info.exists())
        return QStringLiteral(
                   "Файл базы данных «%1» не найден.\n\nПроверьте, что файл на месте "
                   "и доступен с этого компьютера, или укажите верный путь. %2")
            .arg(name, setup);
    if (info.isDir())
        return QStringLiteral("«%1» — папка, а не файл базы данных.\n\nУкажите сам файл базы. %2")
            .arg(name, setup);
    // The engine-text checks run in this order and the first match wins. A text with both
    // "readonly" and "malformed" gets the read-only message.
    if (mentions(engineText, {"readonly", "read-only", "read only"}))
        return QStringLiteral(
                   "Файл базы данных «%1» открыт только для чтения: программа не "
                   "может сохранять в нём оценки.\n\nДайте своей учётной записи "
                   "право на запись в этот файл и в его папку (рядом с ним "
                   "создаются служебные файлы) и войдите снова.")
            .arg(name);
    if (mentions(engineText, {"not a database", "malformed", "encrypted"}))
        return QStringLiteral(
                   "Файл «%1» не является базой данных QOR или повреждён.\n\nУкажите "
                   "верный файл базы или восстановите его из резервной копии. %2")
            .arg(name, setup);
    // The read-only and unreadable messages leave out the setup hint: the path is right there,
    // only the access is wrong.
    if (mentions(engineText, {"unable to open", "disk i/o", "cannot open", "unable to connect"}))
        return QStringLiteral(
                   "Файл базы данных «%1» не удаётся прочитать: нет доступа к файлу "
                   "или к его папке, или недоступен диск.\n\nПроверьте права на файл "
                   "и папку и доступ к диску, затем войдите снова.")
            .arg(name);
    return {};
}

}  // namespace signin
