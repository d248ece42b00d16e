/*
 * Runs the frameless sign-in dialog. It finds and loads the bootstrap record, opens the database
 * with the technical login, and sends the typed login and password as a user check. It then
 * reopens the connection with the server login the check returns and loads the login context. The
 * sign-in button and Enter in any edit box go through SpeedButton2Click and SignIn.
 * SpeedButton3Click toggles the password-change area, which SignIn may also open. SignInAttempts,
 * ChangeAreaOpen and localAddress_ carry state between clicks, and each failure ends in a message
 * plus a line in RzLabel1, leaving the dialog open.
 */
#include "signin/TForm8.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "data/LoginContext.h"
#include "data/TDM_ZOL_3.h"
#include "db/Dataset.h"
#include "signin/BootstrapFile.h"
#include "signin/BuildDate.h"
#include "signin/Codec.h"
#include "signin/DatabaseFileFailure.h"
#include "signin/PasswordCharacterNotice.h"
#include "signin/ProgressBarProgress.h"
#include "signin/SignInPictures.h"
#include "signin/UserCheck.h"
#include "ui/AddressWatcher.h"
#include "ui/Application.h"
#include "ui/ConnectionNotice.h"
#include "ui/MessageService.h"

namespace signin {

namespace {

// The closed height shows only the sign-in picture. The open height adds the password-change strip
// below it, 141 pixels tall.
constexpr int kWidth = 497;
constexpr int kClosedHeight = 275;
constexpr int kOpenHeight = 416;

QString text(const db::Field& f) {
    return QString::fromStdString(f.asString());
}

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

// The hook is a single static shared by every TForm8. It is empty until assigned, and showEvent
// calls it only when set.
std::function<void(TForm8&)>& TForm8::shownHook() {
    static std::function<void(TForm8&)> hook;
    return hook;
}

TForm8::TForm8(data::TDM_ZOL_3& dm, QWidget* mainWindow, const QString& programFolder,
               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      dm_(dm),
      mainWindow_(mainWindow),
      programFolder_(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                             : programFolder) {
    systemBootstrapFolder = BootstrapFile::systemFolder();
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Аутентификация"));
    // stopProgram runs after the new-version notice has been painted. It blocks the GUI thread for
    // five seconds, then ends the process with exit code 0.
    stopProgram = [] {
        QThread::sleep(5);
        // At once: nothing of this run has anything to finish, and no destructor of a
        // half-built program should run behind the message loop's back.
        std::fflush(nullptr);
        std::_Exit(0);
    };

    // An update is being unpacked into tempQOR: wait until the updater has finished.
    const QDir folder(programFolder_);
    // Events keep being processed while waiting, in slices of up to 50 ms plus a 20 ms pause. The
    // dialog is not built until tempQOR is gone, however long that takes.
    while (folder.exists(QStringLiteral("tempQOR"))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // A missing "QOR 28.bat" is not an error: the failed removal is ignored.
    QFile::remove(folder.filePath(QStringLiteral("QOR 28.bat")));

    buildControls();
    Label1->setText(QStringLiteral("V.") + QString::number(ProgramVersion) +
                    QStringLiteral("   [ ") + captionDate(BuildDate()) + QStringLiteral(" ]"));
    SignInAttempts = 0;
    ChangeAreaOpen = false;

    // The first height of 273 ends at the progress bar's bottom edge (268 + 5). The change-area
    // toggle later switches between 275 and 416.
    resize(kWidth, 273);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    IdIPWatch1 = new QTimer(this);
    IdIPWatch1->setObjectName(QStringLiteral("IdIPWatch1"));
    // The address is read once at once, so a sign-in before the first timer tick still has one to
    // send.
    localAddress_ = ui::AddressWatcher::currentAddress();
    connect(IdIPWatch1, &QTimer::timeout, this, &TForm8::IdIPWatch1StatusChanged);
    // Each tick, about every second, replaces localAddress_ with a fresh reading. SignIn passes
    // that value to userCheckText.
    IdIPWatch1->start(1000);
}

TForm8::~TForm8() = default;

void TForm8::buildControls() {
    auto label = [this](const QString& caption, int x, int y, int w, int h) {
        auto* l = new QLabel(caption, this);
        l->setGeometry(x, y, w, h);
        l->setStyleSheet(QStringLiteral("color: #dfe8f5; font-size: 9pt;"));
        return l;
    };
    auto edit = [this](const char* name, int x, int y, int w) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(x, y, w, 26);
        // Every edit box reports to eventFilter, which turns Enter into a click on the sign-in
        // button.
        e->installEventFilter(this);
        return e;
    };
    auto button = [this](const char* name, const QString& caption, int x, int y, int w, int h) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setGeometry(x, y, w, h);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kWidth, kClosedHeight);
    Image1->setPixmap(signInPicture(Image1->size()));
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(0, kClosedHeight, kWidth, kOpenHeight - kClosedHeight);
    Image2->setPixmap(changePasswordPicture(Image2->size()));
    // The window has no frame, so the pictures and the status label serve as drag handles in
    // eventFilter.
    Image1->installEventFilter(this);
    Image2->installEventFilter(this);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 6, 300, 16);
    Label1->setStyleSheet(QStringLiteral("color: #9fb4d3; font-size: 8pt;"));

    label(QStringLiteral("Логин"), 232, 44, 240, 18);
    Login_Edit = edit("Login_Edit", 232, 64, 245);
    label(QStringLiteral("Пароль"), 232, 98, 240, 18);
    Password_Edit = edit("Password_Edit", 232, 118, 245);
    Password_Edit->setEchoMode(QLineEdit::Password);
    // Hidden characters show as '*'.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    SpeedButton2 = button("SpeedButton2", QStringLiteral("Войти"), 232, 158, 118, 30);
    SpeedButton1 = button("SpeedButton1", QStringLiteral("Выход"), 359, 158, 118, 30);
    SpeedButton3 = button("SpeedButton3", QStringLiteral("Сменить пароль"), 232, 194, 245, 20);
    SpeedButton2->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; background: #2f7de1; border: none; border-radius: 4px;"
        " font-weight: bold; } QToolButton:hover { background: #4a90ea; }"
        " QToolButton:pressed { background: #2566b8; }"));
    SpeedButton1->setStyleSheet(
        QStringLiteral("QToolButton { color: #dfe8f5; background: rgba(255,255,255,30);"
                       " border: 1px solid rgba(255,255,255,90); border-radius: 4px; }"
                       " QToolButton:hover { background: rgba(255,255,255,55); }"));
    SpeedButton3->setStyleSheet(
        QStringLiteral("QToolButton { color: #9cc7ff; background: transparent; border: none;"
                       " text-decoration: underline; } QToolButton:disabled { color: #6f86a6; }"));

    RzLabel1 = new QLabel(this);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(12, 222, kWidth - 24, 42);
    RzLabel1->setAlignment(Qt::AlignCenter);
    RzLabel1->setWordWrap(true);
    RzLabel1->setStyleSheet(QStringLiteral("color: #ffd27a; font-weight: bold; font-size: 9pt;"));
    RzLabel1->installEventFilter(this);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(0, 268, kWidth, 5);
    // The range 0–14 matches nothing set here. SignIn hands the bar to ProgressBarProgress while
    // the login context loads.
    ProgressBar->setRange(0, 14);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setVisible(false);

    label(QStringLiteral("Новый пароль"), 24, 306, 215, 18);
    Edit1 = edit("Edit1", 24, 326, 215);
    label(QStringLiteral("Подтверждение пароля"), 258, 306, 215, 18);
    Edit2 = edit("Edit2", 258, 326, 215);
    // Not less than 6 of: digits, Latin letters, underscore.
    for (QLineEdit* e : {Edit1, Edit2}) {
        e->setEchoMode(QLineEdit::Password);
        // The pattern accepts any length, including none. The six-character minimum is checked
        // only when signing in.
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9A-Za-z_]*")), e));
        // Both new-password boxes stay hidden until SpeedButton3Click opens the change area.
        e->setVisible(false);
    }
    new PasswordCharacterNotice(RzLabel1, {Edit1, Edit2}, this);
    label(QStringLiteral("Не менее 6 символов: латинские буквы, цифры и знак _"), 24, 366, 449, 18);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm8::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm8::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm8::SpeedButton3Click);
    Login_Edit->setFocus();
}

void TForm8::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (auto& hook = shownHook()) hook(*this);
}

// Key handling comes first, so Enter is consumed before QDialog could treat it as its own
// default-button key.
bool TForm8::eventFilter(QObject* watched, QEvent* event) {
    const bool edit =
        watched == Login_Edit || watched == Password_Edit || watched == Edit1 || watched == Edit2;
    if (edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            SpeedButton2->click();
            return true;
        }
    }
    const bool handle = watched == Image1 || watched == Image2 || watched == RzLabel1;
    if (handle && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            dragging_ = true;
            // The offset between cursor and frame is kept while dragging. Example: with the cursor
            // at (600,400) and the frame at (500,300), the offset is (100,100). The cursor then
            // moving to (650,420) puts the window at (550,320).
            dragOffset_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
    }
    if (handle && event->type() == QEvent::MouseMove && dragging_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            move(mouse->globalPosition().toPoint() - dragOffset_);
            return true;
        }
    }
    // The release is not consumed: it only ends the drag and then goes on to the base filter.
    if (handle && event->type() == QEvent::MouseButtonRelease) dragging_ = false;
    return QDialog::eventFilter(watched, event);
}

void TForm8::showStatus(const QString& first, const QString& second) {
    // The second line is added only when it has text, so one-line notices leave no blank line.
    RzLabel1->setText(second.isEmpty() ? first : first + QLatin1Char('\n') + second);
}

void TForm8::IdIPWatch1StatusChanged() {
    localAddress_ = ui::AddressWatcher::refreshAddress();
}

void TForm8::SpeedButton1Click() {
    // The application is told to end before the dialog closes with Rejected.
    ui::Application::terminate();
    reject();
}

void TForm8::SpeedButton3Click() {
    ChangeAreaOpen = !ChangeAreaOpen;
    Edit1->setVisible(ChangeAreaOpen);
    Edit2->setVisible(ChangeAreaOpen);
    // The new height follows the new state, so each click alternates between 275 and 416.
    resize(kWidth, ChangeAreaOpen ? kOpenHeight : kClosedHeight);
}

void TForm8::SpeedButton2Click() {
    // The count rises before any check, so a refused new password also counts. SignIn suggests a
    // change only while the count is 1.
    ++SignInAttempts;
    // With the change area closed, the literal text NULL goes to userCheckText as the new
    // password.
    QString newPassword = QStringLiteral("NULL");
    if (ChangeAreaOpen) {
        // Mismatch is tested before length, and either failure empties both boxes so the pair is
        // typed again together.
        if (Edit1->text() != Edit2->text()) {
            Edit1->clear();
            Edit2->clear();
            showStatus(QStringLiteral("Новый пароль подтвержден не верно!!!"),
                       QStringLiteral("Подтвердите пароль заново."));
            return;
        }
        if (Edit1->text().size() < 6) {
            Edit1->clear();
            Edit2->clear();
            showStatus(QStringLiteral("Пароль должен состоять не менее чем из 6 символов!!!"),
                       QStringLiteral("Введите новый пароль заново."));
            return;
        }
        newPassword = Edit1->text();
    }
    // The date format statement runs on the connection SignIn left open with the server login.
    // accept follows only if that statement succeeds.
    if (!SignIn(dm_.ADO_ZOL, newPassword)) return;
    // Every later statement sends its dates in day-month-year order.
    db::Dataset dateFormat(&dm_.ADO_ZOL);
    dateFormat.setSql("SET DATEFORMAT dmy");
    dateFormat.execSql();
    accept();
}

void TForm8::setMainCaption() {
    const QString caption = mainWindowCaption() + QStringLiteral(" V") +
                            QString::number(ProgramVersion) + QStringLiteral(" [ ") +
                            captionDate(BuildDate()) + QStringLiteral(" ] - ") +
                            QStringLiteral("Электронная Ведомость");
    // With no main window, only the application title is set.
    if (mainWindow_) mainWindow_->setWindowTitle(caption);
    ui::Application::setTitle(caption);
}

bool TForm8::SignIn(db::Connection& connection, const QString& newPassword) {
    BootstrapFile boot;
    QString folder;
    try {
        // The program folder comes first, so a copy of the program with its own Data/QOR ignores
        // the system-wide one.
        const QStringList folders{programFolder_, systemBootstrapFolder};
        folder = BootstrapFile::findFolder(folders);
        if (folder.isEmpty()) {
            const QString notFound = BootstrapFile::notFoundText(folders);
            ui::MessageService::showMessage(notFound);
            RzLabel1->setText(notFound);
            return false;
        }
        boot = BootstrapFile::load(folder);
    } catch (const std::exception& e) {
        ui::MessageService::showMessage(errorText(e));
        return false;
    }

    // The connection is closed before its string changes, so the new login takes effect on the
    // next open.
    connection.close();
    connection.setConnectionString(
        connectionString(boot.login, boot.password, boot.catalog, boot.dataSource).toStdString());
    try {
        connection.open();
    } catch (const std::exception& e) {
        // A database file that cannot be opened is said once, in words the teacher can act
        // on; the user check would only fail on it again.
        QString file = databaseFileOf(boot.dataSource);
        // a name alone means the file beside Data/QOR
        if (!file.isEmpty() && QFileInfo(file).isRelative()) file = QDir(folder).filePath(file);
        const QString problem =
            file.isEmpty() ? QString() : databaseFileFailureText(file, errorText(e));
        if (!problem.isEmpty()) {
            ui::MessageService::showMessage(problem);
            // The message box gets the whole text. The status label gets only the part before the
            // first line break.
            RzLabel1->setText(problem.section(u'\n', 0, 0));
            connection.close();
            return false;
        }
        // A server that cannot be reached is said once, by name; the login and password
        // stay typed for the next try.
        if (ui::ConnectionNotice::isConnectionFailure(std::current_exception())) {
            serverUnreachable(boot.dataSource);
            return false;
        }
        ui::MessageService::showMessage(errorText(e));
        QString status = errorText(e);
        // The technical login's name is cut out of the status line. The message box above still
        // shows the engine text in full.
        if (!boot.login.isEmpty()) status.remove(boot.login);
        RzLabel1->setText(status);
    }

    setMainCaption();

    // The check carries the typed login and password, the new password or NULL, the local address
    // and the host name.
    const QString check = userCheckText(Login_Edit->text(), Password_Edit->text(), newPassword,
                                        localAddress_, QSysInfo::machineHostName());
    QString serverLogin, serverPassword;
    try {
        auto query = std::make_unique<db::Dataset>(&connection);
        query->setSql(check.toStdString());
        query->open();
        // The answer must have a row and at least six columns. Columns 0–1 are the server login
        // and password, 2 the login id, 3 the password state, 4 a refusal text and 5 the lowest
        // allowed program version.
        if (query->isEmpty() || query->fieldCount() < 6) {
            throw std::runtime_error("Сервер не вернул ответ на проверку пользователя.");
        }
        // A required version above ProgramVersion ends the program. repaint and processEvents draw
        // the notice first, because stopProgram then blocks.
        if (query->field(5).asInteger() > ProgramVersion) {
            Label1->setStyleSheet(QStringLiteral("color: blue; font-size: 10pt;"));
            Label1->setGeometry(14, Label1->y(), kWidth - 28, 20);
            Label1->setText(QStringLiteral("Пожалуйста, скачайте новую версию с портала QOR !"));
            repaint();
            QCoreApplication::processEvents();
            stopProgram();
            return false;
        }
        const QString refusal = text(query->field(4));
        // Any refusal text from the server ends this try. The connection is closed, so the next
        // click starts from the bootstrap file again.
        if (!refusal.isEmpty()) {
            RzLabel1->setText(refusal);
            connection.close();
            // The password is typed afresh: the box is emptied and takes the keys.
            Password_Edit->clear();
            Password_Edit->setFocus();
            return false;
        }
        const std::int64_t passwordState = query->field(3).asInteger();
        // A negative state forces a change on any attempt. A state below 20 only suggests one on
        // the first attempt. Example: state 5 on attempt 1 opens the change area; on attempt 2 the
        // sign-in goes through.
        const bool forced = passwordState < 0;
        const bool suggested =
            SignInAttempts == 1 && !text(query->field(0)).isEmpty() && passwordState < 20;
        if (forced || suggested) {
            // The query is released before the connection it was built on closes.
            query.reset();
            connection.close();
            showStatus(QStringLiteral("Вы должны поменять пароль"),
                       QStringLiteral(
                           "Это делается для безопастности и сохранения данных от злоумышлеников"));
            // Opening the change area goes through the toggle, so it closes again if it was
            // already open.
            SpeedButton3Click();
            // A forced change disables the toggle, so the change area cannot be closed before a
            // new password is sent.
            if (forced) SpeedButton3->setEnabled(false);
            return false;
        }
        // The server returns the login and password in stored form; ShiftUp gives what the
        // connection string needs.
        serverLogin = ShiftUp(text(query->field(0)));
        serverPassword = ShiftUp(text(query->field(1)));
        data::loginContext().LoginId = static_cast<std::int32_t>(query->field(2).asInteger());
    } catch (const std::exception& e) {
        // Every failure of the check closes the connection. Only an unreachable server gets the
        // notice by name; anything else gets the generic wrong-login line.
        connection.close();
        if (ui::ConnectionNotice::isConnectionFailure(std::current_exception())) {
            serverUnreachable(boot.dataSource);
            return false;
        }
        ui::MessageService::showMessage(errorText(e));
        RzLabel1->setText(QStringLiteral("Неверно ввели логин или пароль."));
        return false;
    }

    connection.close();
    connection.setConnectionString(
        connectionString(serverLogin, serverPassword, boot.catalog, boot.dataSource).toStdString());
    try {
        connection.open();
        ui::Application::setShowMainForm(true);
        // LoginName is the name typed in the box, not the server login the check returned.
        data::loginContext().LoginName = Login_Edit->text().toStdString();
        ProgressBarProgress progress(*ProgressBar);
        // LoadLoginContext fills the data module over the new connection, reporting each step to
        // the progress bar.
        data::LoadLoginContext(dm_, progress);
        return true;
    } catch (const std::exception& e) {
        connection.close();
        if (ui::ConnectionNotice::isConnectionFailure(std::current_exception())) {
            serverUnreachable(boot.dataSource);
            return false;
        }
        ui::MessageService::showMessage(errorText(e));
        // The status label is emptied because the message box already shows the error.
        RzLabel1->clear();
        return false;
    }
}

void TForm8::serverUnreachable(const QString& server) {
    // The same notice goes to the message box and to the status label.
    const QString text = ui::ConnectionNotice::unreachableText(server);
    ui::MessageService::showMessage(text);
    RzLabel1->setText(text);
}

}  // namespace signin
