/*
 * Reads, writes and locates the 84-byte bootstrap record. Login and password sit in bytes 0–19 and
 * 20–39, with their lengths in bytes 40 and 41. Data source and catalog sit in bytes 42–61 and
 * 62–81, with their lengths in bytes 82 and 83. decode and encode only map between bytes and
 * values. read and load add the file access, and findFolder chooses which copy of Data/QOR is
 * used.
 */
#include "signin/BootstrapFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "signin/Codec.h"
#include "signin/UserCheck.h"

namespace signin {

namespace {
QString field(const QByteArray& bytes, int offset, int lengthAt) {
    // The stored length byte is capped at 20, so a corrupt length can never read into the next
    // field. Example: a length byte of 200 reads only 20 bytes.
    const int length = std::min(20, static_cast<int>(static_cast<unsigned char>(bytes[lengthAt])));
    // The stored bytes go through ShiftUp before cp1251 decoding, the counterpart of the minus-one
    // step in put.
    return fromCp1251(ShiftUp(bytes.mid(offset, length)));
}

void put(QByteArray& bytes, int offset, int lengthAt, const QString& value) {
    QByteArray raw = toCp1251(value).left(20);
    // Each byte is lowered by one, wrapping around. Example: 0x41 is stored as 0x40, and 0x00 as
    // 0xFF.
    for (char& c : raw) c = static_cast<char>((static_cast<unsigned char>(c) + 255) % 256);
    // Unused bytes of a field keep the zero fill from encode. Only the length byte tells where the
    // value ends.
    bytes.replace(offset, raw.size(), raw);
    bytes[lengthAt] = static_cast<char>(raw.size());
}

std::runtime_error fileError(const QString& text) {
    return std::runtime_error(text.toStdString());
}
}  // namespace

BootstrapFile BootstrapFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw fileError(QStringLiteral("Не удалось открыть файл настроек подключения %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    // Only the first kSize bytes are read. A longer file is accepted and its tail is ignored.
    const QByteArray bytes = file.read(kSize);
    if (bytes.size() < kSize) {
        throw fileError(
            QStringLiteral("Файл настроек подключения %1 повреждён: в нём %2 байт из %3.")
                .arg(QDir::toNativeSeparators(path))
                .arg(bytes.size())
                .arg(kSize));
    }
    return decode(bytes);
}

BootstrapFile BootstrapFile::decode(const QByteArray& bytes) {
    // decode repeats the size check because it can be called directly with any byte array. The
    // check also keeps every length-byte index (up to 83) inside the array.
    if (bytes.size() < kSize)
        throw fileError(QStringLiteral("Файл настроек подключения короче 84 байт."));
    return {field(bytes, 0, 40), field(bytes, 20, 41), field(bytes, 42, 82), field(bytes, 62, 83)};
}

QByteArray BootstrapFile::encode(const BootstrapFile& v) {
    QByteArray bytes(kSize, '\0');
    put(bytes, 0, 40, v.login);
    put(bytes, 20, 41, v.password);
    put(bytes, 42, 82, v.dataSource);
    put(bytes, 62, 83, v.catalog);
    return bytes;
}

QString BootstrapFile::pathIn(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("Data/QOR"));
}

QString BootstrapFile::systemFolder() {
    return QStringLiteral("/etc/qor28");
}

QString BootstrapFile::findFolder(const QStringList& folders) {
    // The order of folders decides the result: the first folder holding Data/QOR wins, even if a
    // later one also has it.
    for (const QString& folder : folders)
        if (QFileInfo::exists(pathIn(folder))) return folder;
    return {};
}

QString BootstrapFile::notFoundText(const QStringList& folders) {
    QStringList places;
    for (const QString& folder : folders) places << QDir::toNativeSeparators(pathIn(folder));
    return QStringLiteral(
               "Не найден файл настроек подключения (искали: %1). Администратор "
               "создаёт его командой qor28-setup (см. man qor28-setup).")
        .arg(places.join(QStringLiteral(", ")));
}

BootstrapFile BootstrapFile::load(const QString& folder) {
    BootstrapFile boot = read(pathIn(folder));
    // A server name or an absolute path is left as is. A relative name is changed only when that
    // file exists in the folder. Example: "qor.db" in /etc/qor28 becomes /etc/qor28/qor.db.
    if (!boot.dataSource.isEmpty() && QFileInfo(boot.dataSource).isRelative()) {
        const QFileInfo beside(QDir(folder).filePath(boot.dataSource));
        if (beside.isFile()) boot.dataSource = beside.absoluteFilePath();
    }
    return boot;
}

QString BootstrapFile::connectionString() const {
    return signin::connectionString(login, password, catalog, dataSource);
}

}  // namespace signin
