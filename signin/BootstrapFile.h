#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace signin {

// The technical server login and where the database is, from the bootstrap file
// Data/QOR: 84 bytes, each value stored one code lower. The program looks for it in
// its own folder first (a copy of the program in a folder of its own keeps its own
// file), then in the system-wide folder an administrator fills once with qor28-setup.
struct BootstrapFile {
    QString login;
    QString password;
    QString dataSource;
    QString catalog;

    static constexpr int kSize = 84;

    // Reads the file at the path; an error (Russian text) when it is missing, cannot be
    // read or is shorter than 84 bytes.
    static BootstrapFile read(const QString& path);
    // Decodes the first 84 bytes of a file's content.
    static BootstrapFile decode(const QByteArray& bytes);
    // The 84 bytes that read back as these values (values longer than 20 bytes are cut).
    static QByteArray encode(const BootstrapFile& values);
    // Data/QOR in a folder.
    static QString pathIn(const QString& folder);

    // The system-wide folder: /etc/qor28.
    static QString systemFolder();
    // The first of the folders whose Data/QOR exists; empty when none has one.
    static QString findFolder(const QStringList& folders);
    // What the sign-in says when none of the folders has the file: where it looked and
    // what to do about it.
    static QString notFoundText(const QStringList& folders);
    // Reads Data/QOR in the folder (as read() does). A data source naming a database file
    // by a relative name that exists in that folder becomes that file's absolute path, so
    // the embedded database beside the file is found whatever the current folder is.
    static BootstrapFile load(const QString& folder);
    // The connection string of the technical login: the one the sign-in opens first.
    QString connectionString() const;
};

}  // namespace signin
