/*
 * Builds a demo site in a temporary folder, opens the main window signed in through the sign-in
 * dialog, and gives tests helpers that choose list entries by mouse clicks or change the database
 * directly. SetUp switches the current folder and creates the site before the window. TearDown
 * destroys the window, clears the login context and restores the folder. createForm fills in and
 * submits the sign-in dialog through a hook that is set only while the window is constructed.
 */
#include "tests/sheet/SheetFixture.h"

#include <sqlite3.h>

#include <QAbstractItemView>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Contract.h"
#include "Demo.h"
#include "data/LoginContext.h"
#include "server/Engine.h"
#include "signin/TForm8.h"
#include "ui/Application.h"
#include "ui/DataGrid.h"
#include "ui/LookupComboBox.h"
#include "ui/LookupListBox.h"
#include "ui/LookupListModel.h"

namespace sheettest {

namespace demo = server::qor::demo;

void SignedIn::SetUp() {
    // The window leaves its address history in the current folder when it goes.
    previousFolder = QDir::currentPath();
    // Switched before the window exists, so its address history lands in the temporary folder
    // rather than in the caller's folder.
    QDir::setCurrent(folder.path());
    site = std::make_unique<testsupport::DemoSite>(folder.path().toStdString(), demoBackend);
    database = QString::fromStdString(site->database().string());
    createForm();
    // The ASSERTs in createForm only return from createForm, so SetUp checks for a fatal failure
    // itself and stops here.
    if (HasFatalFailure()) return;

    // The academic year kept as two digits, for example 2024 gives 24; chooseUpToDiscipline picks
    // the year list by this key.
    year = server::qor::currentAcademicYear() - 2000;
}

void SignedIn::createForm() {
    // A window created again signs in on the same data module, which reads the ids of
    // grades and assessment kinds once: the login context keeps them, as a repeated
    // sign-in of the program does.
    if (!form) data::loginContext() = {};
    form.reset();
    ui::Application::setShowMainForm(false);
    // The login is captured by value. singleShot(0) delays filling and clicking until the event
    // loop runs with the dialog already shown.
    signin::TForm8::shownHook() = [name = signInLogin](signin::TForm8& f) {
        QTimer::singleShot(0, &f, [&f, name] {
            f.Login_Edit->setText(name);
            f.Password_Edit->setText(QString::fromLatin1(demo::password));
            f.SpeedButton2->click();
        });
    };
    form = std::make_unique<sheet::TForm2>(dm, folder.path());
    // Cleared once the constructor returns, so any later sign-in dialog is not filled
    // automatically.
    signin::TForm8::shownHook() = {};
    ASSERT_TRUE(ui::Application::showMainForm()) << log.texts().join('|').toStdString();
    ASSERT_NO_MESSAGE(log);
}

void SignedIn::changeBehindTheServer(const std::string& sql) {
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &file), SQLITE_OK);
    // Waits up to 5000 ms for locks held by the program's own connections instead of failing at
    // once.
    sqlite3_busy_timeout(file, 5000);
    std::vector<std::pair<std::string, std::string>> triggers;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(file,
                       "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                       "tbl_name = 'mark_mag'",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        triggers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    // With two triggers t1 and t2 the batch reads BEGIN; DROP TRIGGER t1; DROP TRIGGER t2; sql;
    // CREATE t1; CREATE t2; COMMIT. Each trigger is recreated from its stored text.
    std::string batch = "BEGIN;";
    for (const auto& t : triggers) batch += "DROP TRIGGER " + t.first + ";";
    batch += sql + ";";
    for (const auto& t : triggers) batch += t.second + ";";
    batch += "COMMIT;";
    char* error = nullptr;
    const int rc = sqlite3_exec(file, batch.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(file);
    // Checked only after the file is closed, because a failing ASSERT returns at once.
    ASSERT_FALSE(triggers.empty());
}

void SignedIn::TearDown() {
    form.reset();
    data::loginContext() = {};
    QDir::setCurrent(previousFolder);
}

void SignedIn::execute(const std::string& sql) {
    auto engine = server::Engine::open(database.toStdString(), demo::bootLogin, demo::bootPassword);
    engine->execute(sql);
}

namespace {
// rowOfKey and findText give -1 for a missing entry, which the second check catches. The popup is
// opened first so that the row has an on-screen rectangle to click.
void clickRow(ui::LookupComboBox* list, int row) {
    ASSERT_TRUE(list->isEnabled()) << list->objectName().toStdString();
    ASSERT_GE(row, 0) << list->objectName().toStdString();
    list->showPopup();
    QAbstractItemView* view = list->view();
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}
}  // namespace

void SignedIn::pickKey(ui::LookupComboBox* list, const db::Value& key) {
    clickRow(list, static_cast<ui::LookupListModel*>(list->model())->rowOfKey(key));
}

void SignedIn::pickText(ui::LookupComboBox* list, const QString& text) {
    clickRow(list, list->findText(text));
}

void SignedIn::pickText(ui::LookupListBox* list, const QString& text) {
    ASSERT_TRUE(list->isEnabled());
    const int row = static_cast<int>(entries(list).indexOf(text));
    ASSERT_GE(row, 0) << text.toStdString();
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

QStringList SignedIn::entries(const ui::LookupComboBox* list) {
    QStringList e;
    for (int i = 0; i < list->count(); ++i) e << list->itemText(i);
    return e;
}

QStringList SignedIn::entries(const ui::LookupListBox* list) {
    QStringList e;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        e << list->model()->index(i, 0).data().toString();
    return e;
}

ui::DataGridColumn* SignedIn::column(const char* field) const {
    ui::DataGridColumn* c = form->KXDBGridEh1->columnByField(QString::fromUtf8(field));
    // Throws instead of using an ASSERT because the function returns a value.
    if (!c) throw std::runtime_error(std::string("the grid has no column for the field ") + field);
    return c;
}

void SignedIn::chooseUpToDiscipline(std::int64_t semester, const QString& discipline) {
    pickKey(form->DBLookupComboBox1, year);
    pickKey(form->DBLookupComboBox10, semester);
    pickText(form->DBLookupComboBox11, discipline);
}

void SignedIn::showDemoSheet() {
    // Leaves any maximised or minimised state so that the resize to 1280 x 800 takes effect.
    form->setWindowState(Qt::WindowNoState);
    form->resize(1280, 800);
    form->show();
    chooseUpToDiscipline(10, "Базы данных {3}");
    pickText(form->DBLookupComboBox9, "ИС-24-1");
    pickText(form->DBLookupComboBox3, "Ведомость");
}

}  // namespace sheettest
