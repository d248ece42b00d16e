// Where the sign-in finds the bootstrap file: the program's folder first, then the
// system-wide folder, and a message saying where it looked when neither has one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include "Contract.h"
#include "Demo.h"
#include "data/LoginContext.h"
#include "data/TDM_ZOL_3.h"
#include "signin/BootstrapFile.h"
#include "signin/TForm8.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"
#include "ui/Application.h"

namespace {

using signin::BootstrapFile;
using signin::TForm8;
namespace demo = server::qor::demo;

// What a folder holds.
enum class Holds {
    Nothing,
    Demo,       // the demo database and its Data/QOR, naming it by its file name
    WrongBoot,  // a Data/QOR whose technical password the demo database refuses
    ShortFile,  // a Data/QOR of 40 bytes
};

void fill(const QString& folder, Holds holds) {
    // Data is created first because QFile cannot create a file in a folder that does not exist.
    // Opening WriteOnly empties any file already there.
    auto writeFile = [&](const QByteArray& bytes) {
        QDir(folder).mkpath(QStringLiteral("Data"));
        QFile f(BootstrapFile::pathIn(folder));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString database = QDir(folder).filePath(QStringLiteral("QOR.db"));
    switch (holds) {
        case Holds::Nothing:
            break;
        case Holds::Demo:
            server::qor::createDemo(database.toStdString());
            break;
        // The bootstrap file is written after createDemo, so this file, with the password "wrong",
        // is the one left in the folder.
        case Holds::WrongBoot:
            server::qor::createDemo(database.toStdString());
            writeFile(BootstrapFile::encode({QString::fromLatin1(demo::bootLogin),
                                             QStringLiteral("wrong"), QStringLiteral("QOR.db"),
                                             QStringLiteral("QOR")}));
            break;
        // A whole record is encoded and then cut to 40 bytes, the length the failing row's message
        // names. No database is created in this folder.
        case Holds::ShortFile:
            writeFile(BootstrapFile::encode({QStringLiteral("x"), QStringLiteral("y"),
                                             QStringLiteral("QOR.db"), QStringLiteral("QOR")})
                          .left(40));
            break;
    }
}

struct Lookup {
    const char* name;
    Holds programFolder;
    Holds systemFolder;
    // The first four characters of this string choose the folder whose database must appear in the
    // connection string.
    const char* signedInFrom;  // "program", "system", or nullptr when the attempt fails
    const char* message;       // part of the one message box shown, when it fails
};

class BootstrapLookup : public testing::TestWithParam<Lookup> {};

TEST_P(BootstrapLookup, TheProgramsFolderComesFirstThenTheSystemWideOne) {
    const Lookup& c = GetParam();
    // The login context and showMainForm are process-wide, so they are reset before each row, and
    // the context is reset again after SignIn.
    server::qor::install();
    data::loginContext() = {};
    ui::Application::setShowMainForm(false);
    testsupport::TempFolder program, system;
    fill(program.path(), c.programFolder);
    fill(system.path(), c.systemFolder);

    testsupport::MessageLog log;
    data::TDM_ZOL_3 dm;
    QWidget mainWindow;
    TForm8 form(dm, &mainWindow, program.path());
    // This replaces the default system folder, /etc/qor28 as the last test shows, so the lookup
    // only sees the temporary folders.
    form.systemBootstrapFolder = system.path();
    form.Login_Edit->setText(QString::fromLatin1(demo::mainTeacher));
    form.Password_Edit->setText(QString::fromLatin1(demo::password));
    // SignIn is called directly, so the test gets its result without clicking the button.
    const bool signedIn = form.SignIn(dm.ADO_ZOL, QStringLiteral("NULL"));
    data::loginContext() = {};

    if (c.signedInFrom) {
        EXPECT_TRUE(signedIn) << log.texts().join(" | ").toStdString();
        EXPECT_TRUE(log.noneShown());
        // The database named by a relative name is the one beside that Data/QOR.
        const QString folder = QString::fromLatin1(c.signedInFrom) == QStringLiteral("program")
                                   ? program.path()
                                   : system.path();
        const QString database = QDir(folder).absoluteFilePath(QStringLiteral("QOR.db"));
        // The bootstrap file names the database only as "QOR.db", so finding its absolute path
        // between ";Data Source=" and ";" shows the name was resolved beside the Data/QOR that was
        // used, not in the current folder.
        EXPECT_NE(
            dm.ADO_ZOL.connectionString().find(";Data Source=" + database.toStdString() + ";"),
            std::string::npos)
            << dm.ADO_ZOL.connectionString();
        return;
    }
    // On failure only the first message is checked, and only for containing the row's text, since
    // more boxes may follow it.
    EXPECT_FALSE(signedIn);
    ASSERT_GE(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].text.contains(QString::fromUtf8(c.message)))
        << log.messages[0].text.toStdString();
    EXPECT_FALSE(dm.ADO_ZOL.isOpen());
}

// BesideTheProgramWins shows the program folder is read first even when the system file would
// fail. The last two rows show that a refused or short file beside the program ends the attempt
// instead of falling back to a good system folder.
INSTANTIATE_TEST_SUITE_P(
    Folders, BootstrapLookup,
    testing::Values(Lookup{"OnlyBesideTheProgram", Holds::Demo, Holds::Nothing, "program", nullptr},
                    Lookup{"OnlySystemWide", Holds::Nothing, Holds::Demo, "system", nullptr},
                    Lookup{"BesideTheProgramWins", Holds::Demo, Holds::WrongBoot, "program",
                           nullptr},
                    Lookup{"AWrongFileBesideIsNotPassedOver", Holds::WrongBoot, Holds::Demo,
                           nullptr, "Login failed for user 'qor_boot'."},
                    Lookup{"AShortFileBesideIsNotPassedOver", Holds::ShortFile, Holds::Demo,
                           nullptr, "повреждён: в нём 40 байт из 84."}),
    [](const testing::TestParamInfo<Lookup>& param) { return std::string(param.param.name); });

// Both folders are empty, so the text must list both Data/QOR paths, the program's first.
TEST(BootstrapLookupMissing, TheWindowSaysWhereItLookedAndWhatToDo) {
    testsupport::TempFolder program, system;
    testsupport::MessageLog log;
    data::TDM_ZOL_3 dm;
    QWidget mainWindow;
    TForm8 form(dm, &mainWindow, program.path());
    form.systemBootstrapFolder = system.path();
    EXPECT_FALSE(form.SignIn(dm.ADO_ZOL, QStringLiteral("NULL")));

    const QString expected =
        QStringLiteral(
            "Не найден файл настроек подключения (искали: %1, %2). Администратор "
            "создаёт его командой qor28-setup (см. man qor28-setup).")
            .arg(program.file(QStringLiteral("Data/QOR")), system.file(QStringLiteral("Data/QOR")));
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_EQ(log.messages[0].text, expected);
    // The status label carries the same text as the message box.
    EXPECT_EQ(form.RzLabel1->text(), expected);
    // No connection was tried.
    EXPECT_TRUE(dm.ADO_ZOL.connectionString().empty());

    // For an installed program the whole text fits in the status line.
    form.RzLabel1->setText(
        BootstrapFile::notFoundText({QStringLiteral("/usr/bin"), QStringLiteral("/etc/qor28")}));
    // For a word-wrapped label, a height for its width no greater than its actual height means the
    // whole text shows without clipping.
    EXPECT_LE(form.RzLabel1->heightForWidth(form.RzLabel1->width()), form.RzLabel1->height());
}

TEST(BootstrapLookupMissing, TheInstalledProgramLooksInEtcQor28) {
    data::TDM_ZOL_3 dm;
    // With no parent and a folder that does not exist, the form falls back to the installed system
    // folder.
    TForm8 form(dm, nullptr, QStringLiteral("/nonexistent"));
    EXPECT_EQ(form.systemBootstrapFolder, QStringLiteral("/etc/qor28"));
}

}  // namespace
