// qor28-setup run as the administrator runs it: the bootstrap file it writes (or
// refuses to write), the connection check, and the demo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>

#include "Contract.h"
#include "Demo.h"
#include "data/LoginContext.h"
#include "data/TDM_ZOL_3.h"
#include "signin/BootstrapFile.h"
#include "signin/Codec.h"
#include "signin/TForm8.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"
#include "ui/Application.h"

namespace {

using signin::BootstrapFile;
namespace demo = server::qor::demo;

// exitCode keeps -1 when the program ran out of time or ended by a signal, so a test expecting 0,
// 1 or 2 fails rather than passing by accident.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs qor28-setup with the arguments, the input on its standard input (not a terminal),
// from another folder than the ones it writes to.
Outcome setup(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.setWorkingDirectory(QDir::tempPath());
    p.start(QStringLiteral(QOR28_SETUP_PROGRAM), arguments);
    // The input is written and the channel closed before waiting, so the program reads these bytes
    // and then end of input; with the default empty input it meets end of input at once, which the
    // no-password test relies on.
    p.write(input);
    p.closeWriteChannel();
    Outcome r;
    // Waits at most 120000 ms; on timeout the child is killed and the untouched Outcome (exit code
    // -1, empty output) is returned.
    if (!p.waitForFinished(120000)) {
        p.kill();
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A crashed or killed child reports -1 instead of whatever exitCode() would hold after an
    // abnormal end.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// The four option pairs always come in this order; callers append --check or further arguments to
// the returned list.
QStringList serverArguments(const QString& server, const QString& catalog, const QString& login,
                            const QString& folder) {
    return {QStringLiteral("--server"), server, QStringLiteral("--catalog"), catalog,
            QStringLiteral("--login"),  login,  QStringLiteral("--folder"),  folder};
}

// An unreadable or missing file yields an empty array, so a byte comparison against it fails
// instead of throwing.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Values that do not fit one of the file's 20-byte fields: nothing is written and the
// message names the field and its limit.
struct Unfit {
    // Also the suffix of the generated test name, through the lambda passed to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    const char* server;
    const char* catalog;
    const char* login;
    // Sent on standard input followed by a newline, never on the command line.
    const char* password;
    // Expected as a substring of standard error, so a case may give just the start of the full
    // message.
    const char* message;
};

class SetupRefuses : public testing::TestWithParam<Unfit> {};

TEST_P(SetupRefuses, AValueThatDoesNotFitItsField) {
    const Unfit& c = GetParam();
    testsupport::TempFolder folder;
    const Outcome r =
        setup(serverArguments(QString::fromUtf8(c.server), QString::fromUtf8(c.catalog),
                              QString::fromUtf8(c.login), folder.path()),
              QByteArray(c.password) + "\n");
    // Status 2 is the refusal of bad input; standard error is printed when the check fails.
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(BootstrapFile::pathIn(folder.path())));
}

// Each case oversteps exactly one limit: "QOR_2026_faculty_arch" and "0123456789abcdefghijk" are
// 21 ASCII bytes, one over the 20-byte field; the server string is 28 bytes; port 70000 lies above
// 65535; '✓' has no code page 1251 byte.
INSTANTIATE_TEST_SUITE_P(
    Fields, SetupRefuses,
    testing::Values(
        // 21 bytes; the Cyrillic catalog takes one byte a letter in code page 1251
        Unfit{
            "Catalog", "sql1", "QOR_2026_faculty_arch", "qor_boot", "pw",
            "Каталог (--catalog) занимает 21 байт, а в файле Data/QOR для него не более 20 байт."},
        Unfit{"CyrillicCatalog", "sql1", "БазаДанныхФакультета1", "qor_boot", "pw",
              "Каталог (--catalog) занимает 21 байт"},
        Unfit{"Login", "sql1", "QOR", "qor_boot_technical_12", "pw",
              "Логин (--login) занимает 21 байт, а в файле Data/QOR для него не более 20 байт."},
        Unfit{"Password", "sql1", "QOR", "qor_boot", "0123456789abcdefghijk",
              "Пароль занимает 21 байт, а в файле Data/QOR для него не более 20 байт."},
        Unfit{"Server", "sql.faculty.example.edu,1433", "QOR", "qor_boot", "pw",
              "Сервер (--server) занимает 28 байт"},
        Unfit{"Port", "sql1,70000", "QOR", "qor_boot", "pw",
              "порт «70000» должен быть числом от 1 до 65535"},
        Unfit{"NotInCodePage1251", "sql1", "QOR", "qor_boot", "пароль✓",
              "Пароль содержит знаки, которых нет в кодировке Windows-1251"}),
    [](const testing::TestParamInfo<Unfit>& param) { return std::string(param.param.name); });

TEST(Setup, WritesTheFileTheProgramReadsByteForByteAtomicallyWith0644) {
    testsupport::TempFolder folder;
    // Each field at its full 20 bytes, Cyrillic letters among them (one byte each in
    // code page 1251; 'я' is byte 255, stored as 254), an apostrophe in the password.
    const BootstrapFile values{
        QStringLiteral("технический_логин_28"), QStringLiteral("пароль'с_апострофом1"),
        QStringLiteral("sql-qor.faculty,1433"), QStringLiteral("QOR_кафедра_ря_20бай")};
    // Guards the premise: if any value were not exactly 20 bytes in code page 1251, the test would
    // no longer exercise full-width fields.
    for (const QString& v : {values.login, values.password, values.dataSource, values.catalog})
        ASSERT_EQ(signin::toCp1251(v).size(), 20) << v.toStdString();

    // An old file is replaced whole; the rights do not depend on the caller's umask.
    QDir(folder.path()).mkpath(QStringLiteral("Data"));
    // A 100-byte file of 'x' is put in place first, so an overwrite in place would leave bytes
    // past the new content and fail the byte comparison below.
    QFile old(BootstrapFile::pathIn(folder.path()));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100, 'x'));
    old.close();
    // With umask 077 a file created with default rights would come out 0600, so the 0644 check
    // below only passes if the program sets the mode itself; the umask is process-wide and
    // inherited by the child, hence its restoration right after the run.
    const mode_t savedMask = umask(077);
    const Outcome r =
        setup(serverArguments(values.dataSource, values.catalog, values.login, folder.path()),
              values.password.toUtf8() + "\n");
    umask(savedMask);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QString path = BootstrapFile::pathIn(folder.path());
    const QByteArray bytes = fileBytes(path);
    // The bytes written by the separate program must equal the library's own encoding of the same
    // values, and reading them back must return each field unchanged.
    EXPECT_EQ(bytes, BootstrapFile::encode(values));
    const BootstrapFile back = BootstrapFile::read(path);
    EXPECT_EQ(back.login, values.login);
    EXPECT_EQ(back.password, values.password);
    EXPECT_EQ(back.dataSource, values.dataSource);
    EXPECT_EQ(back.catalog, values.catalog);

    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder.file(QStringLiteral("Data")))
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("QOR")});
}

// The program's file and the one from server::qor::writeBootstrap, both for the demo's ASCII
// values, must match byte for byte.
TEST(Setup, AnAsciiFileIsTheDemoBuildersByteForByte) {
    // Two writers that share no code agree on the layout.
    testsupport::TempFolder folder;
    const Outcome r = setup(serverArguments(QStringLiteral("QOR.db"), QStringLiteral("QOR"),
                                            QString::fromLatin1(demo::bootLogin), folder.path()),
                            QByteArray(demo::bootPassword) + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A separate subfolder, so the second writer cannot overwrite the file the program wrote.
    const QString other = folder.file(QStringLiteral("other/Data/QOR"));
    server::qor::writeBootstrap(other.toStdString(), demo::bootLogin, demo::bootPassword, "QOR.db",
                                "QOR");
    EXPECT_EQ(fileBytes(BootstrapFile::pathIn(folder.path())), fileBytes(other));
}

// A demo made by qor28-setup --demo, in a folder of its own.
class SetupDemo : public testing::Test {
  protected:
    // Every test of this fixture starts from a fresh demo in its own temporary folder; a failed
    // ASSERT here stops the test before its body runs.
    void SetUp() override {
        const Outcome r = setup({QStringLiteral("--demo"), folder.path()});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_TRUE(QFile::exists(folder.file(QStringLiteral("QOR.db"))));
    }
    // qor28-setup --check for the demo database in the folder, with the password.
    Outcome check(const QByteArray& password) {
        // --check follows the server options, and the password goes on standard input with a
        // newline, as for a normal setup run.
        return setup(serverArguments(QStringLiteral("QOR.db"), QStringLiteral("QOR"),
                                     QString::fromLatin1(demo::bootLogin), folder.path()) +
                         QStringList{QStringLiteral("--check")},
                     password + "\n");
    }
    testsupport::TempFolder folder;
};

// The check writes the bootstrap file into the folder, and the sign-in below then runs in this
// process against that folder.
TEST_F(SetupDemo, TheProgramSignsInWithTheFileSetupWrote) {
    const Outcome r = check(demo::bootPassword);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();

    server::qor::install();
    // The global login context is cleared before and after, so this test neither sees nor leaves
    // another test's sign-in.
    data::loginContext() = {};
    ui::Application::setShowMainForm(false);
    testsupport::MessageLog log;
    data::TDM_ZOL_3 dm;
    QWidget mainWindow;
    signin::TForm8 form(dm, &mainWindow, folder.path());
    // The system bootstrap folder is pointed at a path in the temporary folder that the test never
    // creates.
    form.systemBootstrapFolder = folder.file(QStringLiteral("nowhere"));
    form.Login_Edit->setText(QString::fromLatin1(demo::mainTeacher));
    form.Password_Edit->setText(QString::fromLatin1(demo::password));
    // On failure, every logged message is joined into the failure text to show why the sign-in was
    // refused.
    EXPECT_TRUE(form.SignIn(dm.ADO_ZOL, QStringLiteral("NULL")))
        << log.texts().join(" | ").toStdString();
    EXPECT_TRUE(log.noneShown());
    data::loginContext() = {};
}

// A successful check prints exactly two non-empty lines; the second must carry some text from the
// server after its prefix, which the length comparison on the last line enforces.
TEST_F(SetupDemo, TheCheckReportsTheServersAnswerOrItsErrorInOneLine) {
    const Outcome good = check(demo::bootPassword);
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    const QStringList goodLines = good.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(goodLines.size(), 2) << good.out.toStdString();
    EXPECT_TRUE(goodLines[0].startsWith(QStringLiteral("qor28-setup: записан ")));
    EXPECT_TRUE(goodLines[1].startsWith(QStringLiteral("qor28-setup: соединение установлено: ")))
        << goodLines[1].toStdString();
    EXPECT_GT(goodLines[1].size(), QStringLiteral("qor28-setup: соединение установлено: ").size());

    // A wrong password gives status 1, distinct from 2 for bad input, and the server's login error
    // is quoted verbatim on the second line.
    const Outcome bad = check("not-the-password");
    EXPECT_EQ(bad.exitCode, 1);
    const QStringList badLines = bad.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(badLines.size(), 2) << bad.out.toStdString();
    EXPECT_EQ(badLines[1],
              QStringLiteral("qor28-setup: ошибка соединения: Login failed for user 'qor_boot'."));
}

// Only the database's size is compared, so this detects a replaced or truncated file of another
// size, not a same-sized rewrite; the passing check shows the first demo still works.
TEST_F(SetupDemo, ASecondDemoInTheSameFolderIsRefusedAndTheFirstKept) {
    const QByteArray before = fileBytes(folder.file(QStringLiteral("QOR.db")));
    const Outcome again = setup({QStringLiteral("--demo"), folder.path()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_FALSE(again.err.isEmpty());
    EXPECT_EQ(check(demo::bootPassword).exitCode, 0);
    EXPECT_EQ(fileBytes(folder.file(QStringLiteral("QOR.db"))).size(), before.size());
}

// Five bad command lines: none, incomplete server options, --demo without a folder, --demo with
// --check, and an unknown option; the empty folder at the end shows none of them wrote anything.
TEST(Setup, AWrongCommandLineGetsTheUsage) {
    testsupport::TempFolder folder;
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("--server"), QStringLiteral("sql1")},
          QStringList{QStringLiteral("--demo")},
          QStringList{QStringLiteral("--demo"), folder.path(), QStringLiteral("--check")},
          serverArguments(QStringLiteral("sql1"), QStringLiteral("QOR"), QStringLiteral("boot"),
                          folder.path()) +
              QStringList{QStringLiteral("--frobnicate")}}) {
        const Outcome r = setup(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("usage: qor28-setup"))) << r.err.toStdString();
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// No input is given, so the program meets end of input before any password and must refuse with
// status 2.
TEST(Setup, NoPasswordOnTheInputWritesNothing) {
    testsupport::TempFolder folder;
    const Outcome r = setup(serverArguments(QStringLiteral("sql1"), QStringLiteral("QOR"),
                                            QStringLiteral("boot"), folder.path()));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("пароль не прочитан"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(BootstrapFile::pathIn(folder.path())));
}

}  // namespace
