/*
 * Checks how the main window behaves when it is built over a data module in a temporary folder,
 * with the sign-in window always answered by its exit button. ExitAtSignIn must exist before the
 * window is constructed, because building the window opens the sign-in first. Each test then
 * checks one thing the window sets up or tears down: which datasets its data sources show, how the
 * program ends, how the module's edit and cancel events switch the controls, and how the address
 * history is written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QToolButton>

#include "data/TDM_ZOL_3.h"
#include "sheet/TForm2.h"
#include "signin/TForm8.h"
#include "tests/support/TempFolder.h"
#include "ui/AddressWatcher.h"
#include "ui/Application.h"
#include "ui/DataSource.h"
#include "ui/LookupComboBox.h"
#include "ui/LookupListBox.h"

namespace {

// Presses the sign-in window's exit button as soon as it shows.
struct ExitAtSignIn {
    bool shown = false;
    ExitAtSignIn() {
        // The hook is global, so only one ExitAtSignIn should be alive at a time, and its
        // destructor clears it.
        signin::TForm8::shownHook() = [this](signin::TForm8& f) {
            shown = true;
            // A zero-delay timer sends the click to the event loop, so the exit button is pressed
            // after the window has finished showing.
            QTimer::singleShot(0, &f, [&f] { f.SpeedButton1->click(); });
        };
    }
    // The hook captures this, so leaving it set would let a later sign-in call into a destroyed
    // object.
    ~ExitAtSignIn() { signin::TForm8::shownHook() = {}; }
};

// The lists and the mark grid show the data module's datasets through the window's own
// data sources; the general-purpose queries are shown by none.
TEST(MainWindow, ItsDataSourcesShowTheModulesDatasets) {
    testsupport::TempFolder folder;
    data::TDM_ZOL_3 dm;
    ExitAtSignIn exitAtSignIn;
    ui::Application::setShowMainForm(false);
    sheet::TForm2 form(dm, folder.path());
    // Each pair holds a window data source and the module dataset it must show; a null source
    // fails before it is dereferenced.
    const std::vector<std::pair<ui::DataSource*, db::Dataset*>> sources = {
        {form.DS_Year, &dm.ADOQ_Year},
        {form.DS_g_sem, &dm.ADOQ_g_sem},
        {form.DS_discipline, &dm.ADOQ_Discipline},
        {form.DataSource2, &dm.ADOQ_Vremennyi},
        {form.DS_group, &dm.ADOQ_group},
        {form.DS_Kafedra, &dm.ADOQ_Kafedra},
        {form.DS_f_est2, &dm.ADOQ_f_est2},
        {form.DS_SP_Sort, &dm.ADO_SP_Sort}};
    for (const auto& [source, dataset] : sources) {
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->dataset(), dataset) << dataset->sql();
    }
    // The general-purpose queries must not be attached to any data source in the window.
    for (ui::DataSource* s : form.findChildren<ui::DataSource*>())
        for (const db::Dataset* general : {&dm.ADOQ_Exec, &dm.ADOQ_Exec_temp, &dm.ADOQ_Temp})
            EXPECT_NE(s->dataset(), general);
}

TEST(MainWindow, ItsCreationBeginsWithTheSignInAndACancelEndsTheProgram) {
    testsupport::TempFolder folder;
    data::TDM_ZOL_3 dm;
    ExitAtSignIn exitAtSignIn;
    ui::Application::setShowMainForm(false);
    sheet::TForm2 form(dm, folder.path());
    EXPECT_TRUE(exitAtSignIn.shown);
    EXPECT_TRUE(ui::Application::terminated());
    EXPECT_FALSE(ui::Application::showMainForm());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("QOR 28 "));
    EXPECT_EQ(form.objectName(), QStringLiteral("Form2"));
}

TEST(MainWindow, TheMarkSheetsEditingStateDrivesTheSaveButtonAndTheSelectionLists) {
    testsupport::TempFolder folder;
    data::TDM_ZOL_3 dm;
    ExitAtSignIn exitAtSignIn;
    sheet::TForm2 form(dm, folder.path());
    // The window registers itself with the module as its editing controls, which is what lets the
    // module's dataset events reach it.
    ASSERT_EQ(dm.editingControls(), &form);
    const auto lists = {static_cast<QWidget*>(form.DBLookupComboBox9),
                        static_cast<QWidget*>(form.DBLookupComboBox10),
                        static_cast<QWidget*>(form.DBLookupComboBox11),
                        static_cast<QWidget*>(form.DBLookupListBox2)};
    EXPECT_FALSE(form.SpeedButton2->isEnabled());
    // Calling the dataset's afterEdit handler directly stands in for entering edit mode: Save
    // turns on and the three combo boxes and the list box turn off; afterCancel reverses both.
    dm.ADO_SP_Sort.afterEdit(dm.ADO_SP_Sort);
    EXPECT_TRUE(form.SpeedButton2->isEnabled());
    for (QWidget* w : lists) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    dm.ADO_SP_Sort.afterCancel(dm.ADO_SP_Sort);
    EXPECT_FALSE(form.SpeedButton2->isEnabled());
    for (QWidget* w : lists) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST(MainWindow, TheDataModuleForgetsAMainWindowThatIsGone) {
    testsupport::TempFolder folder;
    data::TDM_ZOL_3 dm;
    ExitAtSignIn exitAtSignIn;
    { sheet::TForm2 form(dm, folder.path()); }
    // Once the window is destroyed the module holds no pointer to it, so a later edit event finds
    // no window to update.
    EXPECT_EQ(dm.editingControls(), nullptr);
    EXPECT_NO_THROW(dm.ADO_SP_Sort.afterEdit(dm.ADO_SP_Sort));
}

// The window watches the workstation's address from its creation and leaves the history
// of addresses in iphist.dat of the current folder when it goes.
TEST(MainWindow, LeavesTheAddressHistoryInTheCurrentFolder) {
    testsupport::TempFolder folder;
    const QString previous = QDir::currentPath();
    // The history file goes to the current folder, so the test switches to the temporary folder
    // and switches back at 301.
    QDir::setCurrent(folder.path());
    QString address = QStringLiteral("10.1.2.3");
    ui::AddressWatcher::setAddressSource([&address] { return address; });
    {
        data::TDM_ZOL_3 dm;
        ExitAtSignIn exitAtSignIn;
        sheet::TForm2 form(dm, folder.path());
        EXPECT_EQ(form.IdIPWatch1->localAddress(), "10.1.2.3");
        address = QStringLiteral("127.0.0.1");
        form.IdIPWatch1->check();
        address = QStringLiteral("10.1.2.4");
        form.IdIPWatch1->check();
    }
    // The source is reset before address goes out of scope, so the lambda never reads a dead
    // variable.
    ui::AddressWatcher::setAddressSource({});
    QDir::setCurrent(previous);
    QFile history(folder.file(QStringLiteral("iphist.dat")));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(QString::fromLatin1(history.readAll()), "10.1.2.3\n10.1.2.4\n");
}

}  // namespace
