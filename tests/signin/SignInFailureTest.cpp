#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "Demo.h"
#include "data/TDM_ZOL_3.h"
#include "server/Engine.h"
#include "signin/BootstrapFile.h"
#include "signin/BuildDate.h"
#include "signin/DatabaseFileFailure.h"
#include "signin/TForm8.h"
#include "tests/support/DemoSite.h"
#include "tests/support/LinkProxy.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TdsServerProcess.h"
#include "tests/support/TempFolder.h"
#include "ui/Application.h"
#include "ui/ConnectionNotice.h"

namespace {

using signin::BootstrapFile;
using signin::TForm8;

// A program folder whose bootstrap file names an empty database of the embedded
// server beside the program (by its file name, as the demo does): no GET_USER there,
// and a technical login that may or may not be the right one. The tests run from
// another folder, so the database is found beside the program, not in the current one.
struct Folder {
    testsupport::TempFolder folder;
    QString database;

    explicit Folder(const QString& bootPassword) {
        database = folder.file(QStringLiteral("qor.db"));
        server::Engine::create(database.toStdString(), "qor_boot", "boot_pw");
        QDir(folder.path()).mkpath(QStringLiteral("Data"));
        QFile f(BootstrapFile::pathIn(folder.path()));
        f.open(QIODevice::WriteOnly);
        f.write(BootstrapFile::encode({QStringLiteral("qor_boot"), bootPassword,
                                       QStringLiteral("qor.db"), QStringLiteral("QOR")}));
    }
};

// The window with the data module, in the folder; the status text is noted each
// time a message box appears.
struct SignInUnderTest {
    data::TDM_ZOL_3 dm;
    QWidget mainWindow;
    std::unique_ptr<TForm8> form;
    QStringList statusAtMessage;
    QList<ui::Message> messages;

    explicit SignInUnderTest(const QString& folder) {
        form = std::make_unique<TForm8>(dm, &mainWindow, folder);
        ui::MessageService::setResponder([this](const ui::Message& m) {
            messages.append(m);
            statusAtMessage.append(form->RzLabel1->text());
            return QMessageBox::Ok;
        });
    }
    ~SignInUnderTest() { ui::MessageService::setResponder({}); }
};

TEST(SignInFailure, ARefusedTechnicalLoginIsShownWithoutTheLoginNameThenTheCheckFails) {
    Folder f(QStringLiteral("wrong"));
    SignInUnderTest s(f.folder.path());
    s.form->Login_Edit->setText(QStringLiteral("a.ivanova"));
    s.form->Password_Edit->setText(QStringLiteral("demo2026"));
    s.form->SpeedButton2->click();

    ASSERT_EQ(s.messages.size(), 2);
    EXPECT_EQ(s.messages[0].text, QStringLiteral("Login failed for user 'qor_boot'."));
    // While the second box is up the status shows the first error, login name removed.
    EXPECT_EQ(s.statusAtMessage[1], QStringLiteral("Login failed for user ''."));
    EXPECT_EQ(s.messages[1].text, QStringLiteral("Login failed for user 'qor_boot'."));
    EXPECT_EQ(s.form->RzLabel1->text(), QStringLiteral("Неверно ввели логин или пароль."));
    EXPECT_FALSE(s.dm.ADO_ZOL.isOpen());
}

TEST(SignInFailure, AUserCheckThatCannotRunIsReportedAndTheConnectionClosed) {
    Folder f(QStringLiteral("boot_pw"));
    SignInUnderTest s(f.folder.path());
    s.form->Login_Edit->setText(QStringLiteral("a.ivanova"));
    const bool signedIn = s.form->SignIn(s.dm.ADO_ZOL, QStringLiteral("NULL"));

    EXPECT_FALSE(signedIn);
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_TRUE(s.messages[0].text.contains(QStringLiteral("GET_USER")))
        << s.messages[0].text.toStdString();
    EXPECT_EQ(s.form->RzLabel1->text(), QStringLiteral("Неверно ввели логин или пароль."));
    EXPECT_FALSE(s.dm.ADO_ZOL.isOpen());
}

// The bootstrap file names a server behind a link that refuses every connection: the
// teacher is told once, in Russian, that the server by its name cannot be reached, and
// keeps what was typed; with the server back, a wrong password is a refusal again and the
// right one signs in.
TEST(SignInFailure, AServerThatCannotBeReachedIsNamedOnceAndTheTypedLoginStays) {
    namespace demo = server::qor::demo;
    testsupport::TempFolder folder;
    testsupport::DemoSite site(folder.path().toStdString(), testsupport::Backend::FreeTds);
    testsupport::LinkProxy link(site.server()->port());
    server::qor::writeBootstrap((folder.path() + QStringLiteral("/Data/QOR")).toStdString(),
                                demo::bootLogin, demo::bootPassword, link.dataSource(), "QOR");
    SignInUnderTest s(folder.path());
    const QString password = QString::fromLatin1(demo::password);
    s.form->Login_Edit->setText(QStringLiteral("a.ivanova"));
    s.form->Password_Edit->setText(password);

    link.setRefusing(true);
    EXPECT_FALSE(s.form->SignIn(s.dm.ADO_ZOL, QStringLiteral("NULL")));
    const QString unreachable =
        ui::ConnectionNotice::unreachableText(QString::fromStdString(link.dataSource()));
    ASSERT_EQ(s.messages.size(), 1) << s.messages.size();
    EXPECT_EQ(s.messages[0].text, unreachable);
    EXPECT_EQ(s.form->RzLabel1->text(), unreachable);
    EXPECT_EQ(s.form->Login_Edit->text(), QStringLiteral("a.ivanova"));
    EXPECT_EQ(s.form->Password_Edit->text(), password);
    EXPECT_FALSE(s.dm.ADO_ZOL.isOpen());

    link.setRefusing(false);
    s.messages.clear();
    s.form->Password_Edit->setText(QStringLiteral("demo2025"));
    EXPECT_FALSE(s.form->SignIn(s.dm.ADO_ZOL, QStringLiteral("NULL")));
    EXPECT_EQ(s.form->RzLabel1->text(), QStringLiteral("Неверный логин или пароль."));
    for (const ui::Message& m : s.messages) EXPECT_NE(m.text, unreachable);

    s.form->Password_Edit->setText(password);
    EXPECT_TRUE(s.form->SignIn(s.dm.ADO_ZOL, QStringLiteral("NULL")));
}

TEST(SignInFailure, EachAttemptGivesTheMainWindowAndTheApplicationTheSameCaption) {
    Folder f(QStringLiteral("boot_pw"));
    SignInUnderTest s(f.folder.path());
    const QString expected = QStringLiteral("QOR 28  V29 [ ") +
                             signin::captionDate(signin::BuildDate()) +
                             QStringLiteral(" ] - Электронная Ведомость");
    for (int attempt = 0; attempt < 2; ++attempt) {
        s.form->SignIn(s.dm.ADO_ZOL, QStringLiteral("NULL"));
        EXPECT_EQ(s.mainWindow.windowTitle(), expected);
        EXPECT_EQ(ui::Application::title(), expected);
    }
}

TEST(SignInFailure, AShortBootstrapFileEndsTheAttemptWithAMessage) {
    Folder f(QStringLiteral("boot_pw"));
    QFile file(BootstrapFile::pathIn(f.folder.path()));
    file.resize(40);
    SignInUnderTest s(f.folder.path());
    EXPECT_FALSE(s.form->SignIn(s.dm.ADO_ZOL, QStringLiteral("NULL")));
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_TRUE(s.messages[0].text.endsWith(QStringLiteral("повреждён: в нём 40 байт из 84.")));
    EXPECT_FALSE(s.dm.ADO_ZOL.isOpen());
    EXPECT_TRUE(s.dm.ADO_ZOL.connectionString().empty());
}

// A database file that cannot be opened: one Russian message naming the file and what to
// do (the engine's English never reaches the teacher), and the window goes on working: once
// the file is put right, the next press gets as far as the user check.
TEST(SignInFailure, ADatabaseFileThatCannotBeOpenedIsSaidOnceInRussian) {
    enum class Fault { Missing, NotADatabase, ReadOnly };
    const struct {
        Fault fault;
        const char* says;
    } cases[] = {{Fault::Missing, "не найден"},
                 {Fault::NotADatabase, "не является базой данных"},
                 {Fault::ReadOnly, "только для чтения"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        if (c.fault == Fault::ReadOnly && ::geteuid() == 0) {
            // root writes to any file: a file without write permission holds only for others
            continue;
        }
        Folder f(QStringLiteral("boot_pw"));
        const QString file = QFileInfo(f.database).absoluteFilePath();
        switch (c.fault) {
            case Fault::Missing:
                QFile::remove(file);
                break;
            case Fault::NotADatabase: {
                QFile::remove(file);
                QFile junk(file);
                ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
                junk.write("список группы, а не база данных\n");
                break;
            }
            case Fault::ReadOnly:
                ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
                break;
        }
        SignInUnderTest s(f.folder.path());
        s.form->Login_Edit->setText(QStringLiteral("a.ivanova"));
        s.form->Password_Edit->setText(QStringLiteral("demo2026"));
        s.form->SpeedButton2->click();

        ASSERT_EQ(s.messages.size(), 1);
        const QString text = s.messages[0].text;
        EXPECT_TRUE(text.contains(QStringLiteral("«") + file + QStringLiteral("»")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        for (const char* english : {"database", "Cannot", "Unable", "readonly", "login"})
            EXPECT_FALSE(
                QString(text).remove(file).contains(QLatin1String(english), Qt::CaseInsensitive))
                << text.toStdString();
        EXPECT_EQ(s.form->RzLabel1->text(), text.section(u'\n', 0, 0));
        EXPECT_FALSE(s.dm.ADO_ZOL.isOpen());
        EXPECT_TRUE(s.form->SpeedButton2->isEnabled());
        EXPECT_TRUE(s.form->Login_Edit->isEnabled());

        // put right, the same window signs in as far as this empty database allows
        QFile::remove(file);
        server::Engine::create(file.toStdString(), "qor_boot", "boot_pw");
        s.messages.clear();
        s.form->SpeedButton2->click();
        ASSERT_EQ(s.messages.size(), 1);
        EXPECT_TRUE(s.messages[0].text.contains(QStringLiteral("GET_USER")))
            << s.messages[0].text.toStdString();
    }
}

TEST(DatabaseFileOf, AFileIsToldFromAServerByItsName) {
    const struct {
        const char* source;
        const char* file;
    } cases[] = {{"file:/srv/qor/QOR.db", "/srv/qor/QOR.db"},
                 {"/srv/qor/faculty", "/srv/qor/faculty"},
                 {"QOR.db", "QOR.db"},
                 {"kafedra.SQLite3", "kafedra.SQLite3"},
                 {"C:\\QOR\\base", "C:\\QOR\\base"},
                 {"sql.faculty.edu,1433", ""},
                 {"SQLSRV01", ""},
                 {"10.0.0.5", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(signin::databaseFileOf(QString::fromUtf8(c.source)), QString::fromUtf8(c.file))
            << c.source;
}

// The engine's own words only tell which fault of the file it is, or that it is none.
TEST(DatabaseFileFailureText, TheEnginesTextChoosesTheReason) {
    testsupport::TempFolder folder;
    const QString file = folder.file(QStringLiteral("QOR.db"));
    QFile there(file);
    ASSERT_TRUE(there.open(QIODevice::WriteOnly));
    there.close();
    const struct {
        const char* engine;
        const char* says;
    } cases[] = {{"Cannot open database \"QOR.db\" requested by the login. The login failed. "
                  "(attempt to write a readonly database)",
                  "только для чтения"},
                 {"Cannot open database \"QOR.db\" requested by the login. The login failed. "
                  "(file is not a database)",
                  "не является базой данных"},
                 {"disk I/O error", "не удаётся прочитать"}};
    for (const auto& c : cases) {
        const QString text = signin::databaseFileFailureText(file, QString::fromUtf8(c.engine));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
    }
    EXPECT_TRUE(signin::databaseFileFailureText(folder.file(QStringLiteral("нет.db")), {})
                    .contains(QStringLiteral("не найден")));
    // the file opened and the login was refused: not the file's fault
    EXPECT_TRUE(
        signin::databaseFileFailureText(file, QStringLiteral("Login failed for user 'qor_boot'."))
            .isEmpty());
}

}  // namespace
