/*
 * Runs the main mark-sheet window. The constructor builds and wires the controls, then runs the
 * sign-in dialog modally; only an accepted sign-in attaches history and reads the admission
 * setting. Either way the window registers itself with the data module as the editing controls and
 * the mark-sheet view, and the destructor unregisters it only if it is still the one registered.
 * The other methods are small grid and control helpers: they enable the save button and selection
 * lists, read column titles, show errors, toggle the other-grades column and clear the sheet-form
 * choice.
 */
#include "sheet/TForm2.h"

#include <QSysInfo>
#include <QToolButton>
#include <memory>

#include "data/TDM_ZOL_3.h"
#include "sheet/MarkTools.h"
#include "sheet/SheetStatements.h"
#include "signin/TForm8.h"
#include "ui/AddressWatcher.h"
#include "ui/Application.h"
#include "ui/DataGrid.h"
#include "ui/DataGridColumn.h"
#include "ui/DataSource.h"
#include "ui/LookupComboBox.h"
#include "ui/LookupListBox.h"
#include "ui/MessageService.h"

namespace sheet {

TForm2::TForm2(data::TDM_ZOL_3& dm, const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), dm_(dm) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(signin::TForm8::mainWindowCaption());
    buildControls();
    connectCascade();
    setUpGridEvents();
    Tools = new MarkTools(*this, dm_);
    setUpDisplay();
    connectCommands();
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    IdIPWatch1 = new ui::AddressWatcher(true, this);

    bool signedIn = false;
    {
        // The dialog lives only inside this block, so it is destroyed before the data module is
        // handed this window.
        auto signIn = std::make_unique<signin::TForm8>(dm_, this, programFolder);
        signedIn = signIn->exec() == QDialog::Accepted;
        if (!signedIn) ui::Application::terminate();
    }

    // Registered even after a refused sign-in; the destructor undoes it.
    dm_.setEditingControls(this);
    dm_.setMarkSheetView(this);
    // This sign-in's own answer decides, not the application's end flag: that one stays
    // set once any window of the process asked to end.
    if (signedIn) {
        dm_.AttachHistory();
        db::Dataset& exec = dm_.ADOQ_Exec;
        // ADOQ_Exec is reused: it is closed, given the admission statement and reopened.
        // AdmissionStrict changes only when a row with a non-null id_field comes back.
        exec.close();
        exec.setSql(statements::kAdmissionStrict);
        exec.open();
        if (!exec.isEmpty() && !exec.field("id_field").isNull())
            AdmissionStrict = static_cast<int>(exec.field("id_field").asInteger());
    }
    // 803 pixels are too narrow for the selection area's three columns: the window is
    // never made smaller than its controls need, or the captions would run into the lists.
    ensurePolished();
    // expandedTo keeps the larger size in each direction, so a hint of 900×300 gives a minimum of
    // 900×326.
    setMinimumSize(QSize(803, 326).expandedTo(minimumSizeHint()));
    resize(1280, 800);
    // Maximized after the resize, so 1280×800 is the size used when the window is restored.
    setWindowState(windowState() | Qt::WindowMaximized);
}

TForm2::~TForm2() {
    // Each pointer is cleared only if it still points here, so a window registered later stays
    // hooked up.
    if (dm_.editingControls() == this) dm_.setEditingControls(nullptr);
    if (dm_.markSheetView() == this) dm_.setMarkSheetView(nullptr);
}

void TForm2::setSaveButtonEnabled(bool on) {
    SpeedButton2->setEnabled(on);
}

void TForm2::setSelectionListsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{DBLookupComboBox9, DBLookupComboBox10,
                                                      DBLookupComboBox11, DBLookupListBox2}) {
        w->setEnabled(on);
    }
}

bool TForm2::markGridHasDataset() const {
    const ui::DataSource* source = KXDBGridEh1->dataSource();
    return source && source->dataset();
}

std::string TForm2::currentColumnTitle() const {
    // A current column with no grid column gives an empty title.
    const ui::DataGridColumn* c = KXDBGridEh1->column(KXDBGridEh1->currentIndex().column());
    return c ? c->title().toStdString() : std::string();
}

std::string TForm2::columnTitleOf(const std::string& field) const {
    const ui::DataGridColumn* c = KXDBGridEh1->columnByField(QString::fromStdString(field));
    // simplified turns line breaks and runs of spaces in a header into single spaces; with no
    // column, p36 gets a fixed title and any other field name is returned as it is.
    if (c) return c->title().simplified().toStdString();
    if (field == "p36") return "Дата сдачи";
    return field;
}

void TForm2::showError(const std::string& text, const std::string& caption) {
    ui::MessageService::show(QString::fromStdString(caption), QString::fromStdString(text),
                             QMessageBox::Critical);
}

void TForm2::setOtherGradesColumnVisible(bool visible) {
    ui::DataGrid* grid = KXDBGridEh1;
    // Columns before index 8 are never checked. The name match ignores case, and every matching
    // column is toggled.
    for (int i = 8; i < grid->columnCount(); ++i) {
        ui::DataGridColumn* c = grid->column(i);
        if (c->fieldName().compare(QLatin1String("EstimationOther"), Qt::CaseInsensitive) == 0)
            c->setVisible(visible);
    }
}

void TForm2::clearAndDisableSheetForm() {
    // The combo and Choice.sheetForm are cleared together, so the stored choice never names a form
    // the disabled combo no longer shows.
    DBLookupComboBox3->clearKey();
    DBLookupComboBox3->setEnabled(false);
    Choice.sheetForm = {};
}

}  // namespace sheet
