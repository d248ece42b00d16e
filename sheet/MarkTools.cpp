/*
 * Connects the mark grid's paste, history and glance commands to the main form. The constructor
 * puts two actions on the grid, which act only while the grid or one of its children has focus.
 * Ctrl+V passes through keyDown, which decides whether the grid or an open cell editor takes it,
 * then pasteFromClipboard, which checks the clipboard and the current column. pasteText then
 * commits the editor, runs a MarkPaste, lists the saved rows as pasted and shows the summary.
 * openHistory makes a new window on every call, while openGlance keeps one window in glance_ and
 * reuses it until that window is closed.
 */
#include "sheet/MarkTools.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>

#include "data/MarkFields.h"
#include "data/TDM_ZOL_3.h"
#include "gridevents/TKXDBGridEvents.h"
#include "sheet/MarkHistoryWindow.h"
#include "sheet/SheetGlanceWindow.h"
#include "sheet/TForm2.h"
#include "ui/Application.h"
#include "ui/DataGrid.h"
#include "ui/DataGridColumn.h"
#include "ui/MessageService.h"

namespace sheet {

namespace {

// Closes the grid's open cell editor without writing it again: what it held was written
// already, and a stale text must not land over the pasted marks when it closes later.
void closeCellEditor(ui::DataGrid& grid) {
    // Any visible line edit or combo box directly on the viewport counts as the open editor.
    // Emitting closeEditor alone, without commitData, closes it without writing its text to the
    // model.
    for (QWidget* editor : grid.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible() ||
            !(qobject_cast<QLineEdit*>(editor) || qobject_cast<QComboBox*>(editor)))
            continue;
        // When the current cell has no delegate, the editor is left open.
        if (QAbstractItemDelegate* delegate = grid.itemDelegateForIndex(grid.currentIndex()))
            emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

}  // namespace

// Parented to the form, so it goes with it; the actions are parented to the grid.
MarkTools::MarkTools(TForm2& form, data::TDM_ZOL_3& dm) : QObject(&form), form_(form), dm_(dm) {
    setObjectName(QStringLiteral("MarkTools"));
    ui::DataGrid* grid = form.KXDBGridEh1;
    HistoryAction = new QAction(QStringLiteral("История оценки…"), grid);
    HistoryAction->setObjectName(QStringLiteral("HistoryAction"));
    HistoryAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    HistoryAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(HistoryAction, &QAction::triggered, this, [this] { openHistory(); });
    grid->addAction(HistoryAction);
    GlanceAction = new QAction(QStringLiteral("Ведомость в целом…"), grid);
    GlanceAction->setObjectName(QStringLiteral("GlanceAction"));
    GlanceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    GlanceAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(GlanceAction, &QAction::triggered, this, [this] { openGlance(); });
    grid->addAction(GlanceAction);
    // The grid's context menu lists its actions, here the two above.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Of Ctrl, Alt and Shift, exactly Ctrl must be held: Ctrl+Shift+V and Ctrl+Alt+V return false.
// Other modifiers are not looked at.
bool MarkTools::keyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_V || (modifiers & (Qt::ControlModifier | Qt::AltModifier |
                                          Qt::ShiftModifier)) != Qt::ControlModifier)
        return false;
    ui::DataGrid* grid = form_.KXDBGridEh1;
    const QWidget* focus = QApplication::focusWidget();
    // Focus on a child of the grid means a cell editor is open.
    if (focus && focus != grid && grid->isAncestorOf(focus)) {
        // A cell editor is open (a click on a cell opens one): a single value is its to
        // paste, as typed; cells of a spreadsheet are the grid's.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasText()) return false;
        const QString text = data->text().trimmed();
        // The text is trimmed first, so a single copied spreadsheet cell ("15\r\n" becomes "15")
        // still counts as one value and goes to the editor.
        if (!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r')) return false;
    }
    // A false result here leaves the key to whoever handles it next.
    return pasteFromClipboard();
}

bool MarkTools::pasteFromClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return false;
    if (data->hasFormat(gridevents::TKXDBGridEvents::clipboardMimeType())) return false;
    const ui::DataGridColumn* column = form_.KXDBGridEh1->currentColumn();
    const db::Dataset* ds = form_.KXDBGridEh1->dataset();
    // An empty sheet has no current row to paste into.
    if (!column || !ds || ds->isEmpty()) return false;
    bool markColumn = false;
    // Case-insensitive match of the column's field against every mark field; once true, it stays
    // true.
    for (const char* f : data::kMarkFields)
        markColumn =
            markColumn || column->fieldName().compare(QLatin1String(f), Qt::CaseInsensitive) == 0;
    if (!markColumn) return false;
    // True even if every value is refused: the key was used, and the summary tells the rest.
    pasteText(data->text());
    return true;
}

MarkPaste::Outcome MarkTools::pasteText(const QString& text) {
    MarkPaste::Outcome out;
    ui::DataGrid* grid = form_.KXDBGridEh1;
    // What is still being typed in a cell belongs to its row before anything is pasted.
    if (!grid->commitEditor()) return out;
    closeCellEditor(*grid);
    try {
        // db::Abort ends quietly, and any other exception is shown. In both cases out is still
        // empty, and the pasted list keeps its earlier rows.
        out = MarkPaste(dm_, *grid, form_.AdmissionStrict).paste(text);
    } catch (const db::Abort&) {
        return out;
    } catch (...) {
        ui::Application::showException(std::current_exception());
        return out;
    }
    // The rows that took pasted marks are painted as pasted rows until the next paste.
    gridevents::TKXDBGridEvents* events = form_.F4_KX_DM_ZOL_3;
    // Cleared before refilling, so a paste that saves nothing leaves no row painted as pasted.
    events->PastedList.clear();
    for (const QString& id : out.savedRowIds) events->PastedList.add(id);
    grid->viewport()->update();
    const QString summary = MarkPaste::summary(out);
    // Information only when nothing was refused and every name matched; otherwise Warning.
    if (!summary.isEmpty())
        ui::MessageService::show(QStringLiteral("Уведомление"), summary,
                                 out.refused.empty() && out.unknownNames.isEmpty()
                                     ? QMessageBox::Information
                                     : QMessageBox::Warning);
    return out;
}

MarkHistoryWindow* MarkTools::openHistory() {
    ui::DataGrid* grid = form_.KXDBGridEh1;
    const db::Dataset* ds = grid->dataset();
    // No window for an empty sheet or for a row being inserted.
    if (!ds || ds->isEmpty() || ds->state() == db::DatasetState::Insert) return nullptr;
    std::vector<std::pair<QString, QString>> titles;
    for (int i = 0; i < grid->columnCount(); ++i)
        titles.emplace_back(grid->column(i)->fieldName(), grid->column(i)->title().simplified());
    auto* w = new MarkHistoryWindow(dm_.ADO_ZOL, ds->field("id_mark_mag").asInteger(),
                                    QString::fromStdString(ds->field("student").asString()), titles,
                                    &form_);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

SheetGlanceWindow* MarkTools::openGlance() {
    // glance_ is a QPointer, so it is null again once the window closes and deletes itself, and
    // the next call makes a new window.
    if (glance_) {
        glance_->raise();
        glance_->activateWindow();
        return glance_;
    }
    data::TDM_ZOL_3& dm = dm_;
    auto* w = new SheetGlanceWindow(
        dm.ADO_SP_Sort,
        [&dm] {
            return SheetGlance::compute(dm.ADO_SP_Sort, dm.ADOQ_est_config, dm.GradeBands,
                                        dm.SheetAssessmentClass());
        },
        &form_);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->onJump = [this](int row) {
        ui::DataGrid* grid = form_.KXDBGridEh1;
        const db::Dataset* ds = grid->dataset();
        if (!ds || row < 0 || row >= ds->rowCount()) return;
        // Keeps the grid's current column; with no current cell, column() is -1 and column 0 is
        // used.
        const int column = std::max(0, grid->currentIndex().column());
        const QModelIndex cell = grid->model()->index(row, column);
        grid->setCurrentIndex(cell);
        grid->scrollTo(cell);
        form_.activateWindow();
        grid->setFocus();
    };
    glance_ = w;
    w->show();
    return w;
}

}  // namespace sheet
