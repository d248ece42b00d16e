// qor28-setup: the administrator's command that points the program at a database.
//
//   qor28-setup --server HOST[,PORT] --catalog NAME --login NAME [--folder DIR] [--check]
//       writes DIR/Data/QOR (DIR is /etc/qor28 unless given) for the technical login of
//       an SQL Server; the login's password is asked for without echo, or read as one
//       line from standard input when that is not a terminal. With --check it then
//       signs in with the file just written, as the program does, and reports the
//       server's answer or its error in one line.
//   qor28-setup --demo FOLDER
//       makes the demo faculty's database FOLDER/QOR.db and its FOLDER/Data/QOR.
//
// Exit status: 0 when done, 1 when the file could not be written or the check failed,
// 2 for a wrong command line or a value that does not fit the file.

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "Contract.h"
#include "Demo.h"
#include "db/Connection.h"
#include "db/Values.h"
#include "signin/BootstrapFile.h"
#include "signin/Codec.h"

namespace {

using signin::BootstrapFile;

constexpr int kFieldBytes = 20;

int usage() {
    std::cerr << "usage: qor28-setup --server HOST[,PORT] --catalog NAME --login NAME"
                 " [--folder DIR] [--check]\n"
                 "       qor28-setup --demo FOLDER\n";
    return 2;
}

void say(const QString& text) {
    std::cout << "qor28-setup: " << text.toStdString() << std::endl;
}

void complain(const QString& text) {
    std::cerr << "qor28-setup: " << text.toStdString() << std::endl;
}

// A refusal of a value that the bootstrap file cannot hold.
struct Unfit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value as the file stores it: at most 20 bytes of code page 1251.
void checkFits(const QString& what, const QString& value) {
    const QByteArray bytes = signin::toCp1251(value);
    if (signin::fromCp1251(bytes) != value) {
        throw Unfit(QStringLiteral("%1 содержит знаки, которых нет в кодировке Windows-1251: "
                                   "файл Data/QOR хранит только её.")
                        .arg(what)
                        .toStdString());
    }
    if (bytes.size() > kFieldBytes) {
        throw Unfit(QStringLiteral("%1 занимает %2 байт, а в файле Data/QOR для него не более "
                                   "%3 байт.")
                        .arg(what)
                        .arg(bytes.size())
                        .arg(kFieldBytes)
                        .toStdString());
    }
}

// HOST or HOST,PORT with a port from 1 to 65535.
void checkServer(const QString& server) {
    const QString what = QStringLiteral("Сервер (--server)");
    const qsizetype comma = server.indexOf(QLatin1Char(','));
    const QString host = comma < 0 ? server : server.left(comma);
    if (host.trimmed().isEmpty()) throw Unfit((what + QStringLiteral(" не указан.")).toStdString());
    if (comma >= 0) {
        bool ok = false;
        const int port = server.mid(comma + 1).toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            throw Unfit(QStringLiteral("%1: порт «%2» должен быть числом от 1 до 65535.")
                            .arg(what, server.mid(comma + 1))
                            .toStdString());
        }
    }
    checkFits(what, server);
}

// The password: typed without echo at a terminal, else the first line of the input.
std::optional<QString> readPassword(const QString& login) {
    std::string line;
    if (isatty(STDIN_FILENO)) {
        std::cerr << "Пароль логина " << login.toStdString() << ": " << std::flush;
        termios saved{};
        const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
        if (quiet) {
            termios silent = saved;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        }
        const bool got = static_cast<bool>(std::getline(std::cin, line));
        if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << '\n';
        if (!got) return std::nullopt;
    } else if (!std::getline(std::cin, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromLocal8Bit(line);
}

// Writes the bytes to the path so that a reader sees the old file or the new one, never
// a part: a temporary file beside it, 0644, flushed to disk, then renamed over it.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("не удалось создать папку " + folder.toStdString());
    std::string temp = (folder + QStringLiteral("/.QOR.XXXXXX")).toStdString();
    const int fd = mkstemp(temp.data());
    auto failed = [&](const char* step) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        return std::runtime_error(std::string("не удалось записать ") + path.toStdString() + " (" +
                                  step + "): " + reason);
    };
    if (fd < 0) throw failed("временный файл");
    if (fchmod(fd, 0644) != 0) throw failed("права");
    if (write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) != bytes.size())
        throw failed("запись");
    if (fsync(fd) != 0) throw failed("сброс на диск");
    if (close(fd) != 0) {
        unlink(temp.c_str());
        throw std::runtime_error("не удалось записать " + path.toStdString());
    }
    if (rename(temp.c_str(), path.toStdString().c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        unlink(temp.c_str());
        throw std::runtime_error("не удалось записать " + path.toStdString() + ": " + reason);
    }
}

// One line, whatever the server's text holds.
std::string oneLine(std::string text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (space) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Signs in with the file in the folder the way the program's sign-in does, and asks the
// server what it is.
int check(const QString& folder) {
    try {
        const BootstrapFile boot = BootstrapFile::load(folder);
        db::Connection connection;
        connection.open(boot.connectionString().toStdString());
        const db::BatchResult answer = connection.execute("select @@VERSION");
        std::string version;
        if (!answer.resultSets.empty() && !answer.resultSets[0].rows.empty() &&
            !answer.resultSets[0].rows[0].empty())
            version = db::toText(answer.resultSets[0].rows[0][0]);
        connection.close();
        std::cout << "qor28-setup: соединение установлено: " << oneLine(version) << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cout << "qor28-setup: ошибка соединения: " << oneLine(e.what()) << std::endl;
        return 1;
    }
}

int demo(const QString& folder) {
    const QString database = QDir(folder).filePath(QStringLiteral("QOR.db"));
    try {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("не удалось создать папку " + folder.toStdString());
        server::qor::createDemo(database.toStdString());
    } catch (const std::exception& e) {
        complain(QString::fromUtf8(e.what()));
        return 1;
    }
    say(QStringLiteral("демонстрационная база %1 и файл %2 созданы. Логины a.ivanova, b.sultanov, "
                       "k.nurlanova, пароль каждого %3.")
            .arg(database, BootstrapFile::pathIn(folder),
                 QString::fromUtf8(server::qor::demo::password)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    server::qor::install();
    QString serverName, catalog, login, folder = BootstrapFile::systemFolder(), demoFolder;
    bool haveServer = false, haveCatalog = false, haveLogin = false, runCheck = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        auto value = [&] { return QString::fromLocal8Bit(argv[++i]); };
        if (a == "--server" && hasValue) {
            serverName = value();
            haveServer = true;
        } else if (a == "--catalog" && hasValue) {
            catalog = value();
            haveCatalog = true;
        } else if (a == "--login" && hasValue) {
            login = value();
            haveLogin = true;
        } else if (a == "--folder" && hasValue) {
            folder = value();
        } else if (a == "--demo" && hasValue) {
            demoFolder = value();
        } else if (a == "--check") {
            runCheck = true;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            return usage();
        }
    }
    if (!demoFolder.isEmpty()) {
        if (argc != 3) return usage();
        return demo(demoFolder);
    }
    if (!haveServer || !haveCatalog || !haveLogin || folder.isEmpty()) return usage();

    BootstrapFile boot{login, {}, serverName, catalog};
    try {
        checkServer(serverName);
        checkFits(QStringLiteral("Каталог (--catalog)"), catalog);
        checkFits(QStringLiteral("Логин (--login)"), login);
        const std::optional<QString> password = readPassword(login);
        if (!password) {
            complain(QStringLiteral("пароль не прочитан: стандартный ввод пуст."));
            return 2;
        }
        checkFits(QStringLiteral("Пароль"), *password);
        boot.password = *password;
    } catch (const Unfit& e) {
        complain(QString::fromUtf8(e.what()));
        return 2;
    }

    const QString path = BootstrapFile::pathIn(folder);
    try {
        writeAtomically(path, BootstrapFile::encode(boot));
    } catch (const std::exception& e) {
        complain(QString::fromUtf8(e.what()));
        return 1;
    }
    say(QStringLiteral("записан %1").arg(path));
    return runCheck ? check(folder) : 0;
}
