/*
 * A table view that shows the active db::Dataset of a DataSource through its own DataGridModel,
 * title header and footer. The grid owns its DataGridColumn objects. Column changes made between
 * beginColumnUpdate and endColumnUpdate only set pending reset, layout or repaint flags, and the
 * outermost end applies them. The dataset's current row leads: followDataset puts the view's
 * current cell on it, a cell chosen in the view moves the dataset through moveDataset, and
 * syncing_ stops the two from chasing each other. Row selection is the grid's own list of
 * bookmarks, kept in selection order in selected_, with selectedSet_ for lookup. Editing is
 * limited to the dataset's current row, and a refused value can reopen the editor with the typed
 * text.
 */
#include "ui/DataGrid.h"

#include <QTimer>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/ControlDialogs.h"
#include "ui/DataGridDelegate.h"
#include "ui/DataGridModel.h"
#include "ui/DataGridParts.h"

namespace ui {

namespace {

constexpr int kButtonWidth = 16;
constexpr int kCellPadding = 3;

}  // namespace

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent),
      model_(new DataGridModel(this)),
      titles_(new DataGridTitles(this)),
      footer_(new DataGridFooter(this)) {
    setHorizontalHeader(titles_);
    setModel(model_);
    setItemDelegate(new DataGridDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);  // rows are selected by the grid itself
    setTabKeyNavigation(true);
    setWordWrap(false);
    titleColor_ = palette().color(QPalette::ButtonText);

    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus padding above and below plus 2. For example, a 16-pixel
    // font gives 16 + 6 + 2 = 24.
    rows->setDefaultSectionSize(fontMetrics().height() + 2 * kCellPadding + 2);
    rows->setMinimumWidth(14);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setHighlightSections(false);
    // Removes the view's own row-selecting handlers for the row header. A press there then goes
    // only to rowHeaderPressed, which moves the dataset and keeps the bookmark selection.
    disconnect(rows, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(rows, &QHeaderView::sectionEntered, this, nullptr);
    connect(rows, &QHeaderView::sectionPressed, this, &DataGrid::rowHeaderPressed);

    connect(titles_, &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        // The footer's cells follow the column widths, so it is repainted on every resize.
        footer_->update();
        // Only a title edge dragged by the person sets the column's width; the widths the
        // grid applies (and Qt's own after a reset) do not.
        if (applyingWidths_ || autoFit_ || !titles_->resizedByUser()) return;
        if (DataGridColumn* c = column(index)) c->width_ = size;
    });
    // The footer is not part of the scrolled viewport, so it is redrawn whenever the view scrolls
    // sideways.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_,
            qOverload<>(&QWidget::update));
    footer_->hide();
    applyEditTriggers();
}

DataGrid::~DataGrid() {
    // The model asks the columns while it goes; let it go first.
    setModel(nullptr);
}

void DataGrid::setDataSource(DataSource* source) {
    // Setting the same source again does nothing, so its signals are never connected twice.
    if (source == source_) return;
    // Removes every connection from the old source to this grid, including the lambdas, because
    // their context object is this.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::datasetChanged, this, &DataGrid::datasetReset);
        connect(source_, &DataSource::recordChanged, this, [this] { model_->currentRowChanged(); });
        connect(source_, &DataSource::stateChanged, this, [this] {
            // While updates are suspended the change comes with the one on resume.
            db::Dataset* ds = dataset();
            if (ds && ds->controlsDisabled()) return;
            model_->currentRowChanged();
            followDataset();
        });
        connect(source_, &DataSource::scrolled, this, &DataGrid::datasetScrolled);
        connect(source_, &QObject::destroyed, this, &DataGrid::datasetReset);
    }
    // Also runs for a null source, which empties the model and the row selection.
    datasetReset();
}

db::Dataset* DataGrid::dataset() const {
    return source_ ? source_->activeDataset() : nullptr;
}

// Columns --------------------------------------------------------------------------------

DataGridColumn* DataGrid::addColumn(const QString& fieldName) {
    beginColumnUpdate();
    columns_.push_back(std::unique_ptr<DataGridColumn>(new DataGridColumn(this)));
    DataGridColumn* c = columns_.back().get();
    c->fieldName_ = fieldName;
    c->title_ = fieldName;
    // Adding a column changes the column count, so the model must be reset, not just repainted.
    pendingReset_ = true;
    // Applies the reset at once unless an outer update is still open.
    endColumnUpdate();
    return c;
}

DataGridColumn* DataGrid::column(int index) const {
    if (index < 0 || index >= columnCount()) return nullptr;
    return columns_[static_cast<std::size_t>(index)].get();
}

DataGridColumn* DataGrid::columnByField(const QString& fieldName) const {
    for (const auto& c : columns_)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

int DataGrid::indexOfColumn(const DataGridColumn* column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].get() == column) return static_cast<int>(i);
    return -1;
}

void DataGrid::removeColumn(int index) {
    if (index < 0 || index >= columnCount()) return;
    beginColumnUpdate();
    // The grid owns its columns, so erasing destroys the column; earlier pointers to it must not
    // be used afterwards.
    columns_.erase(columns_.begin() + index);
    pendingReset_ = true;
    endColumnUpdate();
}

void DataGrid::clearColumns() {
    beginColumnUpdate();
    columns_.clear();
    pendingReset_ = true;
    endColumnUpdate();
}

DataGridColumn* DataGrid::currentColumn() const {
    return column(currentIndex().column());
}

void DataGrid::beginColumnUpdate() {
    ++columnUpdates_;
}

void DataGrid::endColumnUpdate() {
    // Updates nest. Only the call that brings the counter to zero applies the pending work, and an
    // unmatched end at zero does nothing. For example, begin, begin, end applies nothing; a second
    // end applies everything.
    if (columnUpdates_ == 0 || --columnUpdates_ > 0) return;
    if (pendingReset_) {
        // the columns (or the rows) are not what the view knows: everything again
        pendingReset_ = pendingLayout_ = pendingRepaint_ = false;
        datasetReset();
        return;
    }
    if (pendingLayout_) applyColumnLayout();
    if (pendingLayout_ || pendingRepaint_) {
        // model_->index(rowCount - 1, …) needs at least one row and one column.
        if (model_->rowCount() > 0 && model_->columnCount() > 0)
            emit model_->dataChanged(model_->index(0, 0), model_->index(model_->rowCount() - 1,
                                                                        model_->columnCount() - 1));
        if (model_->columnCount() > 0)
            model_->headerDataChanged(Qt::Horizontal, 0, model_->columnCount() - 1);
        footer_->update();
        titles_->viewport()->update();
    }
    pendingLayout_ = pendingRepaint_ = false;
}

void DataGrid::resolveFields() {
    if (columnsUpdating()) {
        pendingReset_ = true;  // the fields are found once, at the end
        return;
    }
    db::Dataset* ds = dataset();
    for (const auto& c : columns_) {
        const db::Field* f =
            ds && !c->fieldName_.isEmpty() ? ds->findField(c->fieldName_.toStdString()) : nullptr;
        c->fieldIndex_ = f ? f->index() : -1;
    }
}

void DataGrid::columnChanged(DataGridColumn& column, bool layout) {
    if (columnsUpdating()) {
        // Once any change during the update asks for layout, the request is kept; a repaint is
        // always owed.
        pendingLayout_ = pendingLayout_ || layout;
        pendingRepaint_ = true;
        return;
    }
    if (layout) {
        applyColumnLayout();
    } else {
        int i = column.index();
        // When the layout is unchanged, only this column's cells are repainted.
        if (model_->rowCount() > 0 && i >= 0 && i < model_->columnCount())
            emit model_->dataChanged(model_->index(0, i), model_->index(model_->rowCount() - 1, i));
    }
    if (model_->columnCount() > 0)
        model_->headerDataChanged(Qt::Horizontal, 0, model_->columnCount() - 1);
    footer_->update();
    titles_->viewport()->update();
}

void DataGrid::applyColumnLayout() {
    if (columnsUpdating()) {
        pendingLayout_ = true;
        return;
    }
    // Hidden states are set before applyWidths, which skips invisible columns.
    for (int i = 0; i < columnCount(); ++i) setColumnHidden(i, !column(i)->visible());
    applyWidths();
    titles_->updateGeometry();
    updateGeometries();
}

void DataGrid::applyWidths() {
    if (columnsUpdating()) {
        pendingLayout_ = true;
        return;
    }
    // Tells the sectionResized handler that these widths are the grid's own, so they are not
    // stored into the columns.
    applyingWidths_ = true;
    // A column is never narrower than its title's widest syllable: such a column takes
    // that width, and the others share what is left of the room.
    std::vector<int> floors(static_cast<std::size_t>(columnCount()), 0);
    for (int i = 0; i < columnCount(); ++i) {
        const DataGridColumn* c = column(i);
        if (!c->visible()) continue;
        // The floor is the larger of minWidth and the title's narrowest width, capped by maxWidth.
        // A maxWidth of 0 means no cap.
        int f = std::max(c->minWidth(), titles_->narrowestWidth(i));
        if (c->maxWidth() > 0) f = std::min(f, c->maxWidth());
        floors[static_cast<std::size_t>(i)] = f;
    }
    double scale = 1.0;
    // With auto-fit, scale = (room − widths fixed at floor) / the other widths. For example, with
    // room 150, widths 100 and 200 and floors 80 and 40: scale 0.5 puts the first column (50 < 80)
    // at its floor; then (150 − 80) / 200 = 0.35 gives the second column 70 ≥ 40, and the result
    // is 80 and 70.
    if (autoFit_) {
        const int room = viewport()->width();
        std::vector<bool> atFloor(floors.size(), false);
        // Each round may put more columns at their floor; it settles within as many rounds
        // as there are columns.
        for (int round = 0; round <= columnCount(); ++round) {
            int flexible = 0, fixed = 0;
            for (int i = 0; i < columnCount(); ++i) {
                const DataGridColumn* c = column(i);
                if (!c->visible()) continue;
                if (atFloor[static_cast<std::size_t>(i)])
                    fixed += floors[static_cast<std::size_t>(i)];
                else
                    flexible += c->width();
            }
            // With nothing flexible, or a viewport of no width, the scale from the previous round
            // (or 1.0) is used.
            if (flexible <= 0 || room <= 0) break;
            // Clamped at zero when the floors alone exceed the room, so every flexible column then
            // falls to its floor.
            scale = std::max(0.0, static_cast<double>(room - fixed) / flexible);
            bool more = false;
            for (int i = 0; i < columnCount(); ++i) {
                const DataGridColumn* c = column(i);
                const auto k = static_cast<std::size_t>(i);
                if (!c->visible() || atFloor[k]) continue;
                // Uses the same std::floor as the widths actually set below, so the test matches
                // the result.
                if (std::floor(c->width() * scale) < floors[k]) atFloor[k] = more = true;
            }
            if (!more) break;
        }
    }
    int used = 0;
    int lastVisible = -1;
    for (int i = 0; i < columnCount(); ++i) {
        const DataGridColumn* c = column(i);
        if (!c->visible()) continue;
        // Without auto-fit the scale is 1, so each column gets its own width, raised to its floor
        // and capped at its maximum.
        int w = static_cast<int>(std::floor(c->width() * scale));
        w = std::max(w, floors[static_cast<std::size_t>(i)]);
        if (c->maxWidth() > 0) w = std::min(w, c->maxWidth());
        setColumnWidth(i, w);
        used += w;
        lastVisible = i;
    }
    // Rounding leaves a few pixels; the last column takes them, as far as it may.
    if (autoFit_ && lastVisible >= 0 && used < viewport()->width()) {
        const DataGridColumn* c = column(lastVisible);
        // For example, with a viewport of 300 and 297 used, the last column gains 3 pixels unless
        // its maxWidth stops it.
        int w = columnWidth(lastVisible) + viewport()->width() - used;
        if (c->maxWidth() > 0) w = std::min(w, c->maxWidth());
        setColumnWidth(lastVisible, w);
    }
    applyingWidths_ = false;
}

// Options ---------------------------------------------------------------------------------

void DataGrid::setOptions(Options options) {
    options_ = options;
    // The Indicator option shows the row header.
    verticalHeader()->setVisible(options_ & Indicator);
    // Turning MultiSelect off drops the rows already selected.
    if (!(options_ & MultiSelect)) clearRowSelection();
    applyEditTriggers();
}

void DataGrid::setOption(Option option, bool on) {
    setOptions(on ? options_ | option : options_ & ~Options(option));
}

void DataGrid::applyEditTriggers() {
    if (!(options_ & Editing)) {
        setEditTriggers(NoEditTriggers);
        return;
    }
    EditTriggers t = DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked;
    // CurrentChanged opens the editor on every move to another cell.
    if (options_ & AlwaysShowEditor) t |= CurrentChanged;
    setEditTriggers(t);
}

void DataGrid::setDefaultDrawing(bool on) {
    defaultDrawing_ = on;
    viewport()->update();
}

void DataGrid::setAutoFitColumns(bool on) {
    autoFit_ = on;
    // With auto-fit the columns fill the viewport, so no horizontal scroll bar is needed.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    applyWidths();
}

void DataGrid::setFooterVisible(bool on) {
    footerVisible_ = on;
    footer_->setVisible(on);
    updateGeometries();
}

void DataGrid::setTitleColor(const QColor& color) {
    titleColor_ = color;
    titles_->viewport()->update();
}

QFont DataGrid::titleFont() const {
    QFont f = font();
    f.setBold(true);
    return f;
}

QFont DataGrid::footerFont() const {
    QFont f = font();
    f.setBold(true);
    return f;
}

void DataGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The viewport width is the room that auto-fit shares out.
    if (autoFit_) applyWidths();
}

void DataGrid::updateGeometries() {
    // setViewportMargins and setGeometry below can lead back into updateGeometries; this flag ends
    // that loop.
    if (inGeometries_) return;
    inGeometries_ = true;
    QTableView::updateGeometries();
    int bottom = footerVisible_ ? footer_->rowHeight() : 0;
    QMargins m = viewportMargins();
    // A bottom margin reserves the footer's row height below the viewport.
    if (m.bottom() != bottom) setViewportMargins(m.left(), m.top(), m.right(), bottom);
    if (footerVisible_) {
        QRect v = viewport()->geometry();
        // The footer sits in that strip and stretches left over the row-header margin.
        footer_->setGeometry(v.left() - m.left(), v.bottom() + 1, v.width() + m.left(), bottom);
        footer_->raise();
        footer_->update();
    }
    inGeometries_ = false;
}

// Selected rows ---------------------------------------------------------------------------

bool DataGrid::isRowSelected(db::Bookmark row) const {
    // A negative bookmark is never selected.
    return row >= 0 && selectedSet_.count(row) > 0;
}

void DataGrid::selectBookmark(db::Bookmark row, bool on) {
    const bool selected = isRowSelected(row);
    if (on && !selected) {
        db::Dataset* ds = dataset();
        // Only a bookmark valid in the current dataset can be selected.
        if (!ds || !ds->bookmarkValid(row)) return;
        selected_.push_back(row);
        selectedSet_.insert(row);
    } else if (!on && selected) {
        selected_.erase(std::find(selected_.begin(), selected_.end(), row));
        selectedSet_.erase(row);
    } else {
        // Nothing changed, so no repaint.
        return;
    }
    viewport()->update();
}

void DataGrid::selectAllRows() {
    db::Dataset* ds = dataset();
    if (!ds) return;
    for (int row = 0; row < ds->rowCount(); ++row) {
        db::Bookmark b = ds->bookmarkAt(row);
        // insert().second skips rows already selected, so selected_ keeps its first-selected
        // order.
        if (b >= 0 && selectedSet_.insert(b).second) selected_.push_back(b);
    }
    viewport()->update();
}

void DataGrid::selectAll() {
    if (options_ & MultiSelect) selectAllRows();
}

void DataGrid::clearRowSelection() {
    if (selected_.empty()) return;
    selected_.clear();
    selectedSet_.clear();
    viewport()->update();
}

// Selected rows that are no longer among the dataset's rows are forgotten.
void DataGrid::forgetVanishedRows() {
    db::Dataset* ds = dataset();
    if (!ds) {
        selected_.clear();
        selectedSet_.clear();
        return;
    }
    // One pass collects the shown bookmarks, so each selected row is tested in constant time.
    std::unordered_set<db::Bookmark> shown;
    shown.reserve(static_cast<std::size_t>(ds->rowCount()));
    for (int row = 0; row < ds->rowCount(); ++row) shown.insert(ds->bookmarkAt(row));
    auto gone = [&shown](db::Bookmark b) { return shown.count(b) == 0; };
    for (db::Bookmark b : selected_)
        if (gone(b)) selectedSet_.erase(b);
    selected_.erase(std::remove_if(selected_.begin(), selected_.end(), gone), selected_.end());
}

void DataGrid::rowHeaderPressed(int row) {
    db::Dataset* ds = dataset();
    if (!ds) return;
    db::Bookmark b = ds->bookmarkAt(row);
    // Moving the view moves the dataset through currentChanged. The current column is kept, or
    // column 0 when there is none.
    setCurrentIndex(model_->index(row, std::max(0, currentIndex().column())));
    // A row that could not be left (its post failed) keeps the grid, and the selection.
    if (ds->currentRow() != ds->rowOf(b)) return;
    if (!(options_ & MultiSelect) || b < 0) return;
    Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    // A Shift press with an anchor still present adds every row between the anchor and the pressed
    // row, inclusive. For example, anchor at row 2 and a press on row 5 add rows 2 to 5. The
    // anchor stays, so the next Shift press extends from it again.
    if (mods & Qt::ShiftModifier && selectionAnchor_ >= 0 && ds->rowOf(selectionAnchor_) >= 0) {
        int from = ds->rowOf(selectionAnchor_);
        for (int r = std::min(from, row); r <= std::max(from, row); ++r)
            selectBookmark(ds->bookmarkAt(r));
        return;
    }
    if (mods & Qt::ControlModifier) {
        // Ctrl toggles the pressed row. A plain press leaves only that row selected. Either way it
        // becomes the new anchor.
        selectBookmark(b, !isRowSelected(b));
    } else {
        selected_.clear();
        selectedSet_.clear();
        selectBookmark(b);
    }
    selectionAnchor_ = b;
    viewport()->update();
}

// Cells -------------------------------------------------------------------------------------

db::Value DataGrid::cellValue(int row, const QString& fieldName) const {
    db::Dataset* ds = dataset();
    if (!ds) return {};
    // The field is looked up by name on every call, unlike columns, which cache fieldIndex_.
    const db::Field* f = ds->findField(fieldName.toStdString());
    return f ? ds->valueAt(row, f->index()) : db::Value();
}

QString DataGrid::cellText(int row, int columnIndex) const {
    db::Dataset* ds = dataset();
    const DataGridColumn* c = column(columnIndex);
    // fieldIndex_ is checked against the current dataset's field count before it is used.
    if (!ds || !c || c->fieldIndex_ < 0 || c->fieldIndex_ >= ds->fieldCount()) return {};
    return QString::fromStdString(db::toText(ds->valueAt(row, c->fieldIndex_)));
}

bool DataGrid::cellTextElided(int columnIndex, const QString& text) const {
    const DataGridColumn* c = column(columnIndex);
    if (!c || text.isEmpty()) return false;
    // For example, a 60-pixel column leaves 54 pixels for text after 3 pixels of padding on each
    // side.
    return QFontMetrics(c->font()).horizontalAdvance(text) >
           columnWidth(columnIndex) - 2 * kCellPadding;
}

QRect DataGrid::cellRect(int row, int columnIndex) const {
    return visualRect(model_->index(row, columnIndex));
}

QRect DataGrid::editButtonRect(const QRect& cell) {
    // The button is 16 pixels wide (or the whole cell when narrower), on the right edge, one pixel
    // shorter than the cell.
    int w = std::min(kButtonWidth, cell.width());
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height() - 1);
}

void DataGrid::defaultDrawColumnCell(CellDraw& cell) const {
    QPainter* p = cell.painter;
    p->save();
    p->fillRect(cell.rect, cell.background);
    p->setPen(cell.textColor);
    p->setFont(cell.font);
    QRect text = cell.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    Qt::Alignment h = cell.alignment & Qt::AlignHorizontal_Mask;
    p->setClipRect(cell.rect);
    p->drawText(text, static_cast<int>(h | Qt::AlignVCenter),
                p->fontMetrics().elidedText(cell.text, Qt::ElideRight, text.width()));
    p->restore();
}

QColor DataGrid::rowTint(int row) const {
    db::Dataset* ds = dataset();
    if (!(options_ & RowHighlight) || !ds || row != ds->currentRow()) return {};
    // Only the dataset's current row is tinted, and only with RowHighlight. Otherwise an invalid
    // QColor is returned.
    return palette().color(QPalette::Highlight).lighter(185);
}

bool DataGrid::cellEditable(int row, int columnIndex) const {
    db::Dataset* ds = dataset();
    const DataGridColumn* c = column(columnIndex);
    if (!ds || !c || !(options_ & Editing) || !isEnabled() || c->readOnly() || ds->readOnly())
        return false;
    // The row being inserted needs AllowInsert or AllowAppend; any other row needs AllowUpdate.
    bool inserting = ds->state() == db::DatasetState::Insert && row == ds->currentRow();
    if (!(operations_ & (inserting ? (AllowInsert | AllowAppend) : AllowUpdate))) return false;
    const db::Field* f = c->field();
    if (f && f->kind() == db::FieldKind::Lookup) {
        // chosen from the list, written to the row's own key field
        const db::Field* key = ds->findField(f->keyField());
        return key && key->kind() == db::FieldKind::Data && !key->readOnly();
    }
    // Without a field, or for any kind other than Data, the cell is read-only.
    return f && f->kind() == db::FieldKind::Data && !f->readOnly();
}

QStringList DataGrid::lookupChoices(int columnIndex) const {
    return model_->lookupChoices(columnIndex);
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Only the dataset's current row is edited; a click elsewhere first moves there.
    db::Dataset* ds = dataset();
    if (index.isValid() && trigger != NoEditTriggers && ds && index.row() != ds->currentRow())
        return false;
    return QTableView::edit(index, trigger, event);
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Enter in an editor commits; with Enter acting as Tab it then moves on, unless the
    // text was refused.
    if (hint == QAbstractItemDelegate::SubmitModelCache && (options_ & EnterMovesCells) &&
        model_->lastWriteOk())
        hint = QAbstractItemDelegate::EditNextItem;
    QTableView::closeEditor(editor, hint);
}

bool DataGrid::commitEditor() {
    // With no editor open there is nothing to refuse.
    if (state() != EditingState) return true;
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible() ||
            !(qobject_cast<QLineEdit*>(editor) || qobject_cast<QComboBox*>(editor)))
            continue;
        // Clears the outcome so lastWriteOk reports only this commit.
        model_->clearWriteOutcome();
        commitData(editor);
        // Only the first visible line edit or combo box among the viewport's direct children is
        // committed.
        return model_->lastWriteOk();
    }
    return true;
}

void DataGrid::editAgain(const QModelIndex& index, const QString& typed) {
    db::Dataset* ds = dataset();
    if (!ds || !index.isValid() || !isVisible() || !(options_ & EditAgainAfterRefusal)) return;
    // The row is held as a bookmark because row positions may shift before the queued call runs.
    const db::Bookmark row = ds->bookmarkAt(index.row());
    const int columnIndex = index.column();
    // Deferred to the event loop so the closing editor finishes first. guard catches anything the
    // reopening throws.
    QTimer::singleShot(0, this, [this, row, columnIndex, typed] {
        ControlDialogs::guard([&] { reopenEditor(row, columnIndex, typed); });
    });
}

bool DataGrid::takeUntouchedRefusal(const QModelIndex& index, const QString& typed) {
    db::Dataset* ds = dataset();
    // reopened_ is cleared whether or not it matches, so one reopened refusal is recognised at
    // most once.
    if (!ds || !index.isValid() || reopened_.row < 0) return false;
    const bool same = reopened_.row == ds->bookmarkAt(index.row()) &&
                      reopened_.column == index.column() && reopened_.text == typed;
    reopened_ = {};
    return same;
}

void DataGrid::reopenEditor(db::Bookmark row, int columnIndex, const QString& typed) {
    db::Dataset* ds = dataset();
    if (!ds || row < 0) return;
    const int at = ds->rowOf(row);
    if (at < 0 || !cellEditable(at, columnIndex)) return;
    const QModelIndex cell = model_->index(at, columnIndex);
    if (currentIndex() != cell) setCurrentIndex(cell);
    if (ds->currentRow() != at || currentIndex() != cell) return;  // the grid could not go back
    // Opens an editor only when none is open.
    if (state() != EditingState) edit(cell, AllEditTriggers, nullptr);
    for (QWidget* w : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* line = qobject_cast<QLineEdit*>(w);
        if (!line || !line->isVisible()) continue;
        // Recorded so that takeUntouchedRefusal can tell the same text refused again.
        reopened_ = {row, columnIndex, typed};
        line->setText(typed);
        line->setModified(true);
        line->selectAll();
        activateWindow();
        line->setFocus(Qt::OtherFocusReason);
        return;
    }
}

bool DataGrid::commitCell(int row, int columnIndex, const QString& text) {
    return model_->writeCell(row, columnIndex, text);
}

void DataGrid::openEditButton(int columnIndex) {
    DataGridColumn* c = column(columnIndex);
    if (!c || !c->editButtonVisible()) return;
    // The signal is emitted under guard; the column's menu then pops up below the current cell.
    ControlDialogs::guard([this, c] { emit editButtonClicked(c); });
    if (QMenu* menu = c->editButtonMenu()) {
        QRect r = visualRect(currentIndex());
        menu->popup(viewport()->mapToGlobal(r.bottomLeft()));
    }
}

// Following the dataset ----------------------------------------------------------------------

void DataGrid::datasetReset() {
    if (columnsUpdating()) {
        pendingReset_ = true;
        return;
    }
    // While the model resets, currentChanged must not move the dataset.
    syncing_ = true;
    resolveFields();
    model_->reset();
    // After the reset, the selection keeps only rows that still exist.
    forgetVanishedRows();
    applyColumnLayout();
    syncing_ = false;
    // Runs after syncing_ is cleared, because followDataset sets and restores the flag itself.
    followDataset();
}

void DataGrid::datasetScrolled() {
    model_->currentRowChanged();
    followDataset();
    viewport()->update();
    verticalHeader()->viewport()->update();
}

// Puts the grid's current cell on the dataset's current row.
void DataGrid::followDataset() {
    if (columnsUpdating()) {
        pendingReset_ = true;
        return;
    }
    db::Dataset* ds = dataset();
    if (!ds || ds->rowCount() == 0) return;
    int row = ds->currentRow();
    if (currentIndex().row() == row) return;
    int col = currentIndex().column();
    // With no current column, or a hidden one, the first visible column is used, or the last
    // column when all are hidden. For example, with columns 0 and 1 hidden, column 2 is chosen.
    if (col < 0 || isColumnHidden(col)) {
        col = 0;
        while (col < columnCount() - 1 && isColumnHidden(col)) ++col;
    }
    if (columnCount() == 0) return;
    // The earlier value is restored because followDataset can run inside datasetReset, which has
    // already set the flag.
    bool was = syncing_;
    syncing_ = true;
    setCurrentIndex(model_->index(row, col));
    syncing_ = was;
    verticalHeader()->viewport()->update();
}

void DataGrid::tryDataset(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        // The error is reported to the user instead of leaving this method.
        ControlDialogs::reportError(std::current_exception());
    }
}

void DataGrid::moveDataset(int row) {
    db::Dataset* ds = dataset();
    if (!ds || row == ds->currentRow()) return;
    db::Bookmark target = ds->bookmarkAt(row);
    if (target < 0) return;
    // Leaving the row posts it; when that fails the grid stays on it with the edit kept.
    tryDataset([&] { ds->gotoBookmark(target); });
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);  // commits an open editor first
    viewport()->update();
    // During a sync the view follows the dataset, never the reverse.
    if (syncing_) return;
    db::Dataset* ds = dataset();
    if (ds && current.isValid() && current.row() != ds->currentRow()) {
        moveDataset(current.row());
        // If the dataset did not move, followDataset puts the view back on the dataset's row.
        followDataset();
        // The view tried to open the editor before the dataset was on the row.
        if ((options_ & AlwaysShowEditor) && currentIndex() == current)
            edit(current, CurrentChanged, nullptr);
    }
}

void DataGrid::mousePressEvent(QMouseEvent* event) {
    QModelIndex at = indexAt(event->position().toPoint());
    // With MultiSelect, a Ctrl-click toggles the row and sets the anchor; any other click clears
    // the selection before the view handles the press.
    if (at.isValid() && (options_ & MultiSelect)) {
        db::Dataset* ds = dataset();
        if (event->modifiers() & Qt::ControlModifier) {
            if (ds) {
                db::Bookmark b = ds->bookmarkAt(at.row());
                if (b >= 0) selectBookmark(b, !isRowSelected(b));
                selectionAnchor_ = b;
            }
        } else {
            clearRowSelection();
        }
    }
    QTableView::mousePressEvent(event);
}

bool DataGrid::keyDown(int& key, Qt::KeyboardModifiers modifiers) {
    reopened_ = {};  // a key of the user's: a refusal from now on is a new one
    // The hook may change the key, or set it to 0 to swallow it; a false return means the key is
    // used up.
    if (onKeyDown) ControlDialogs::guard([&] { onKeyDown(*this, key, modifiers); });
    return key != 0;
}

// Empty, so typed letters do not jump to a matching row.
void DataGrid::keyboardSearch(const QString&) {}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    // A key the cell editor passed on has been through the hook already.
    if (!editorKeyHooked_ && !keyDown(key, event->modifiers())) {
        event->accept();
        return;
    }
    db::Dataset* ds = dataset();
    Qt::KeyboardModifiers mods = event->modifiers();
    bool ctrl = mods & Qt::ControlModifier;
    // Escape outside a cell editor cancels the dataset's edit or insert. With an editor open it
    // goes to the view, which closes the editor.
    if (key == Qt::Key_Escape && ds && state() != EditingState &&
        (ds->state() == db::DatasetState::Edit || ds->state() == db::DatasetState::Insert)) {
        tryDataset([ds] { ds->cancel(); });
        return;
    }
    if (key == Qt::Key_Delete && ctrl && ds && !ds->isEmpty() && (operations_ & AllowDelete) &&
        (options_ & Editing)) {
        if (!(options_ & ConfirmDelete) || ControlDialogs::ask(QStringLiteral("Удалить запись?")))
            tryDataset([ds] { ds->deleteRecord(); });
        return;
    }
    if (key == Qt::Key_Insert && !ctrl && ds && (operations_ & AllowInsert) &&
        (options_ & Editing)) {
        tryDataset([ds] { ds->insert(); });
        return;
    }
    // Down on the last row appends a row, but not while a row is already being inserted, so
    // repeated presses do not stack empty rows.
    if (key == Qt::Key_Down && !ctrl && ds && (operations_ & AllowAppend) && (options_ & Editing) &&
        ds->state() != db::DatasetState::Insert && currentIndex().row() == ds->rowCount() - 1) {
        tryDataset([ds] { ds->append(); });
        return;
    }
    if (key == Qt::Key_Down && (mods & Qt::AltModifier)) {
        DataGridColumn* c = currentColumn();
        if (c && c->editButtonVisible()) {
            openEditButton(c->index());
            return;
        }
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (options_ & EnterMovesCells) &&
        state() != EditingState) {
        // A synthetic Tab moves to the next cell the way the view's Tab navigation does.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QTableView::keyPressEvent(&tab);
        return;
    }
    if (key == Qt::Key_A && ctrl) {
        selectAll();
        return;
    }
    // When the hook changed the key, a new event carries the new key with the original modifiers
    // and text.
    if (key != event->key()) {
        QKeyEvent changed(event->type(), key, mods, event->text());
        QTableView::keyPressEvent(&changed);
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace ui
