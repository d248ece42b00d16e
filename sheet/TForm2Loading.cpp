// Loading a chosen sheet: the columns of the sheet's grading rule, the rows the server
// prepares for the choice, and which control points may be edited now.
#include <QCloseEvent>
#include <QComboBox>
#include <QPointer>
#include <memory>
#include <optional>

#include "data/LoginContext.h"
#include "data/MarkFields.h"
#include "data/TDM_ZOL_3.h"
#include "db/Error.h"
#include "sheet/CurrentRow.h"
#include "sheet/SheetStatements.h"
#include "sheet/TForm2.h"
#include "ui/Application.h"
#include "ui/ConnectionNotice.h"
#include "ui/DataGrid.h"
#include "ui/DataGridColumn.h"
#include "ui/DataSource.h"
#include "ui/LookupComboBox.h"
#include "ui/LookupListBox.h"
#include "ui/MessageService.h"
#include "ui/TForm4.h"

namespace sheet {

namespace {

// This must match the nine entries in buildGrid's fixed table. Columns from this index on are the
// rule's columns followed by the date, grade, special grade and attendance columns.
constexpr int kFixedColumns = 9;

using statements::text;

}  // namespace

// Sheet form chosen: the rule's columns, then the load.
void TForm2::DBLookupComboBox3Click() {
    // The attendance dataset is reopened on every choice, before the key is checked, so it is
    // fresh even when the choice is empty.
    dm_.ADOQ_poseshal.close();
    dm_.ADOQ_poseshal.open();
    Choice.sheetForm = DBLookupComboBox3->keyValue();
    // With no key, the grid's columns are left as they were and nothing loads.
    if (db::isNull(Choice.sheetForm)) return;
    const std::int64_t key = db::toInteger(Choice.sheetForm);
    // A key of -1 maps to form id 1 for the server parameter. For example, key -1 gives 1, and key
    // 3 gives 3. Choice.sheetForm keeps -1, and the load later reads that as the form that locks
    // every column.
    Choice.SheetFormId = key == -1 ? 1 : static_cast<int>(key);

    ui::DataGrid* grid = KXDBGridEh1;
    // The columns are rebuilt as one change: one reset and one layout of the grid.
    std::optional<ui::DataGrid::ColumnUpdate> batch(std::in_place, grid);
    grid->setAutoFitColumns(false);
    // Columns are removed from the end down to index 9, so the indices of the columns still to be
    // removed stay valid.
    for (int i = grid->columnCount() - 1; i >= kFixedColumns; --i) grid->removeColumn(i);

    db::Dataset& rows = dm_.ADOQ_est_config;
    rows.close();
    rows.setSql(statements::ruleRows(Choice));
    rows.open();
    // The rule's columns follow order_pole, and each column's tag is its place from 1: the first
    // gets tag 1, the second tag 2.
    rows.setSort("order_pole");
    int k = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
        ui::DataGridColumn* c =
            grid->addColumn(QString::fromStdString(rows.field("pole_mark_mag").asString()));
        c->setTitle(QString::fromStdString(rows.field("name_pole").asString()));
        c->setColor(Qt::white);
        c->setWidth(42);
        c->setTag(++k);
        c->onUpdateData = [this](ui::DataGridColumn& col, QString& t, db::Value& v, bool& h) {
            KXDBGridEh1Columns7UpdateData(col, t, v, h);
        };
    }

    // View-only is decided by the shown text of the form list. It leaves the special-grade and
    // attendance columns read-only, though the load later unlocks the special grade.
    const bool viewOnly = DBLookupComboBox3->text() == QLatin1String("Только Просмотр");
    ui::DataGridColumn* date = grid->addColumn(QStringLiteral("p36"));
    date->setTitle(QStringLiteral("Дата сдачи"));
    date->setWidth(105);
    ui::DataGridColumn* grade = grid->addColumn(QStringLiteral("Ball_name"));
    grade->setTitle(QStringLiteral("Оценка"));
    grade->setWidth(105);
    grade->setReadOnly(true);
    grade->setEditButtonMenu(PopupMenu1);
    grade->setEditButtonVisible(false);
    // The load reads this index to show the grade's menu button only on session sheets.
    GradeColumnIndex = grid->indexOfColumn(grade);
    ui::DataGridColumn* other = grid->addColumn(QStringLiteral("EstimationOther"));
    other->setTitle(QStringLiteral("Особая оценка"));
    other->setWidth(105);
    other->setReadOnly(viewOnly);
    ui::DataGridColumn* attendance = grid->addColumn(QStringLiteral("poseshal"));
    attendance->setTitle(QStringLiteral("Посещаемость"));
    attendance->setWidth(70);
    attendance->setReadOnly(viewOnly);
    for (ui::DataGridColumn* c : {date, grade, other, attendance}) c->setColor(Qt::white);

    grid->setAutoFitColumns(true);
    batch.reset();
    ComboBox1Change();
}

// The load proper, also run when the filter changes.
void TForm2::ComboBox1Change() {
    ui::DataGrid* grid = KXDBGridEh1;
    std::optional<ui::DataGrid::ColumnUpdate> batch(std::in_place, grid);
    db::Dataset& sheet = dm_.ADO_SP_Sort;
    const db::Value& speciality = Choice.speciality;
    // Grade bands are loaded for the speciality only for a group with a known speciality. A stream
    // or a null speciality passes 0.
    dm_.LoadGradeBands(Choice.IsStream == 0 && !db::isNull(speciality) ? db::toInteger(speciality)
                                                                       : 0);
    grid->setEnabled(!dm_.SheetNotReady);

    // A notice already open is reused. A new one deletes itself on close.
    if (!loadingNotice_) {
        loadingNotice_ = new ui::TForm4(this);
        loadingNotice_->setAttribute(Qt::WA_DeleteOnClose);
        loadingNotice_->show();
        loadingNotice_->setFocus();
    }
    sheet.disableControls();
    // A failed load must not leave the notice open and the grid frozen.
    struct Finish {
        TForm2* form;
        db::Dataset& sheet;
        ~Finish() {
            if (sheet.controlsDisabled()) sheet.enableControls();
            if (form->loadingNotice_) form->loadingNotice_->close();
        }
    } finish{this, sheet};

    const std::int64_t teacherId = data::loginContext().TeacherId;
    const std::string isSelect = Choice.groupKindText();
    // std::stoll throws on text that is not a number. That exception leaves through Finish, which
    // restores the grid.
    auto asInt = [](const std::string& s) -> db::Value { return std::int64_t{std::stoll(s)}; };

    // "0" is a group and "1" a stream. Any other kind leaves the sheet's parameters as they were
    // before it is reopened.
    if (isSelect == "0" || isSelect == "1") {
        const bool stream = isSelect == "1";
        const std::string chosen = text(Choice.group);
        db::Dataset& exec = dm_.ADOQ_Exec;
        exec.close();
        exec.setSql(statements::prepareSheet(Choice, teacherId));
        exec.execSql();
        grid->setDataSource(nullptr);
        sheet.close();
        // The group and subgroup parameters swap roles: a group sends its key as @group and "0" as
        // @subGroup, and a stream does the reverse.
        sheet.param("@group").setValue(stream ? std::string("0") : chosen);
        sheet.param("@semester").setValue(text(Choice.semester));
        sheet.param("@discipline").setValue(asInt(text(Choice.discipline)));
        sheet.param("@examination").setValue(text(Choice.assessment));
        sheet.param("@id_teacher").setValue(teacherId);
        sheet.param("@DoNotShowEst").setValue(statements::rowFilter(ComboBox1->currentIndex()));
        sheet.param("@subGroup").setValue(stream ? chosen : std::string("0"));
        sheet.param("@isGetFromSubGroup").setValue(std::int64_t{stream ? 1 : 0});
        if (stream) {
            sheet.param("@id_a_year").setValue(text(Choice.year));
            // -1 is sent for the department when the stream offers none.
            sheet.param("@id_kafedra")
                .setValue(Choice.departmentOffered ? db::Value(text(Choice.department))
                                                   : db::Value(std::int64_t{-1}));
        }
        sheet.param("@id_f_est").setValue(std::int64_t{Choice.SheetFormId});
        sheet.param("@kredits").setValue(asInt(text(Choice.credits)));
    }

    // Columns with no field name get numbered names in grid order, such as calc1 and calc2, before
    // the sheet opens.
    int calc = 0;
    for (int i = kFixedColumns; i < grid->columnCount(); ++i) {
        if (grid->column(i)->fieldName().isEmpty())
            grid->column(i)->setFieldName(QStringLiteral("calc%1").arg(++calc));
    }
    sheet.open();
    grid->setDataSource(DS_SP_Sort);

    // A nonzero "sessiya" on the current row marks a session sheet. A null or 0 value hides the
    // grade's menu button.
    const db::Value session = currentValue(sheet, "sessiya");
    const bool sessionSheet = !db::isNull(session) && db::toInteger(session) != 0;
    if (ui::DataGridColumn* grade = grid->column(GradeColumnIndex))
        grade->setEditButtonVisible(sessionSheet);
    // Every column from 9 on is locked first, and the steps below unlock them selectively.
    for (int i = grid->columnCount() - 1; i >= kFixedColumns; --i)
        grid->column(i)->setReadOnly(true);

    // Read the server's answer whole before any column changes: ADOQ_Exec is the module's
    // general command, and nothing else may have run on it when its rows are read.
    db::Dataset& exec = dm_.ADOQ_Exec;
    exec.close();
    exec.setSql(statements::controlPointsInfo(Choice, teacherId,
                                              text(currentValue(dm_.ADOQ_est_config, "id_ebe_var")),
                                              text(currentValue(sheet, "id_group"))));
    exec.open();
    // There is one slot per control point. A slot stays empty when the server returned no row for
    // that module, and that point's column keeps its lock.
    std::optional<db::Value> canEdit[data::kControlPointCount];
    for (int i = 1; i <= data::kControlPointCount; ++i)
        if (exec.locate("id_modul", std::int64_t{i}))
            canEdit[i - 1] = exec.field("CanEdit").value();

    bool someEditable = false;
    for (int i = 1; i <= data::kControlPointCount; ++i) {
        if (!canEdit[i - 1]) continue;
        const db::Value& value = *canEdit[i - 1];
        // Null, 0 and -1 refuse editing, and any other value allows it. For example, a CanEdit of
        // 1 unlocks the column and sets its title hint to "1".
        const bool refused =
            db::isNull(value) || db::toInteger(value) == 0 || db::toInteger(value) == -1;
        for (int c = kFixedColumns; c < grid->columnCount(); ++c) {
            ui::DataGridColumn* column = grid->column(c);
            // The match is by field name, case-insensitively, against the mark field of point i.
            // More than one column can match.
            if (column->fieldName().compare(QLatin1String(data::markFieldOf(i)),
                                            Qt::CaseInsensitive) != 0)
                continue;
            column->setReadOnly(refused);
            column->setTitleHint(QString::fromStdString(text(value)));
            if (!refused) someEditable = true;
        }
    }
    // The last column is attendance, so last - 1 is the special grade. Form "-1" locks everything,
    // yet an editable control point unlocks the special grade again below.
    const int last = grid->columnCount() - 1;
    if (text(Choice.sheetForm) != "-1") {
        grid->column(last - 1)->setReadOnly(false);
    } else {
        for (int i = last; i >= kFixedColumns; --i) grid->column(i)->setReadOnly(true);
    }
    if (someEditable) grid->column(last - 1)->setReadOnly(false);

    sheet.enableControls();
    batch.reset();
    // The cursor starts on the first row, in the admission column.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    if (loadingNotice_) loadingNotice_->close();
    // The sheet is closed and reopened inside a fresh update. It is then read once more with the
    // columns settled, and this update ends when the function returns.
    batch.emplace(grid);
    sheet.close();
    sheet.open();
}

// Closing the window saves the row being edited first. A save the server refuses keeps
// the window open with the server's text, so that the teacher's entry is not lost
// without a word: they may retry, or cancel the edit with Esc and close again.
void TForm2::closeEvent(QCloseEvent* event) {
    db::Dataset& sheet = dm_.ADO_SP_Sort;
    // A save is tried only for an open sheet with a change or an edit in progress.
    if (sheet.active() && (sheet.modified() || sheet.state() != db::DatasetState::Browse)) {
        try {
            // A cell editor that will not hand over its value keeps the window open.
            if (!KXDBGridEh1->commitEditor()) {
                event->ignore();
                return;
            }
            // A modified row still in browse state is put into edit so that post can save it.
            if (sheet.state() == db::DatasetState::Browse) sheet.edit();
            sheet.post();
        } catch (const db::Abort&) {
            event->ignore();
            return;
        } catch (...) {
            // Errors that are not a lost connection are shown, and the window stays open for a
            // retry.
            if (!ui::ConnectionNotice::isConnectionFailure(std::current_exception())) {
                ui::Application::showException(std::current_exception());
                event->ignore();
                return;
            }
            // The server is away: the typed values cannot be saved now, and go only when
            // the teacher says so.
            if (ui::MessageService::show(
                    ui::Application::title(),
                    QStringLiteral("Нет связи с сервером: введённые значения не сохранены. "
                                   "Закрыть программу без сохранения?"),
                    QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
                event->ignore();
                return;
            }
            // The teacher agreed to lose the values. The edit is dropped so the sheet closes
            // without saving.
            sheet.cancel();
        }
    }
    // Reached when nothing needed saving, the save succeeded, or the teacher chose to close
    // without saving.
    QMainWindow::closeEvent(event);
}

}  // namespace sheet
