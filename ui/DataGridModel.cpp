/*
 * Presents the grid's dataset as a Qt table model whose cells are read through the grid when a
 * view asks for them, and writes edited text back into the dataset. Row and column counts are kept
 * in rows_ and columns_ and change only in reset(); data, headerData and rowsRepainted are bounded
 * by those kept counts. Writing runs setData, then writeCell, which puts the dataset into editing,
 * runs the column's onUpdateData hook, then either writeLookup or parseText followed by
 * Field::setValue. lastWriteOk_ and lastWriteRefused_ record the outcome for callers, and any
 * exception thrown while writing is shown through ControlDialogs and returned as false.
 * currentRowChanged falls back to a full reset when the row count changed, and defers it while the
 * grid's columns are updating.
 */
#include "ui/DataGridModel.h"

#include <QFontMetrics>
#include <cmath>

#include "db/Dataset.h"
#include "ui/ControlDialogs.h"
#include "ui/DataGrid.h"

namespace ui {

DataGridModel::DataGridModel(DataGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

int DataGridModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent reports zero rows, so only the root has children.
    return parent.isValid() ? 0 : rows_;
}

int DataGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const {
    // The kept counts bound every read, so an index from before the dataset shrank gets an empty
    // variant instead of a cell past the grid's rows.
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return grid_->cellText(index.row(), index.column());
    if (role == Qt::ToolTipRole) {
        // a text cut short in its cell shows whole
        const QString text = grid_->cellText(index.row(), index.column());
        // cellTextElided decides whether the column is too narrow for this text; only then is a
        // tooltip returned, so a cell that fits shows none.
        return grid_->cellTextElided(index.column(), text) ? QVariant(text) : QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        const DataGridColumn* c = grid_->column(index.column());
        return c ? QVariant(static_cast<int>(c->alignment())) : QVariant();
    }
    return {};
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        // Sections at or past the kept column count get no header, matching columnCount.
        const DataGridColumn* c = section < columns_ ? grid_->column(section) : nullptr;
        if (!c) return {};
        if (role == Qt::DisplayRole) return c->title();
        // The whole title (a narrow column shows it broken), then the column's hint.
        if (role == Qt::ToolTipRole)
            return c->titleHint().isEmpty() ? c->title() : c->title() + u'\n' + c->titleHint();
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    // The indicator: the current row, and whether it is being edited or is new.
    db::Dataset* ds = grid_->dataset();
    // Only the dataset's current row carries a mark; every other row, and a grid without a
    // dataset, gets an empty string.
    if (!ds || section != ds->currentRow()) return QString();
    // Edit and Insert pick their own marks; every other state, Browse included, shows the arrow.
    switch (ds->state()) {
        case db::DatasetState::Edit:
            return QStringLiteral("✎");
        case db::DatasetState::Insert:
            return QStringLiteral("✱");
        default:
            return QStringLiteral("▶");
    }
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The grid decides editability cell by cell; every valid cell stays enabled and selectable.
    if (grid_->cellEditable(index.row(), index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool DataGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only EditRole writes; any other role returns false without touching the dataset.
    if (!index.isValid() || role != Qt::EditRole) return false;
    return writeCell(index.row(), index.column(), value.toString());
}

bool DataGridModel::writeCell(int row, int columnIndex, const QString& typed) {
    // Both flags are cleared first, so a cell turned away by the check below ends with neither
    // set: it simply takes no writing, which is not a refusal.
    lastWriteOk_ = false;
    lastWriteRefused_ = false;
    db::Dataset* ds = grid_->dataset();
    DataGridColumn* c = grid_->column(columnIndex);
    // Only the dataset's current row can be written: writing row 3 while the current row is 5
    // returns false with both flags false.
    if (!ds || !c || row != ds->currentRow() || !grid_->cellEditable(row, columnIndex))
        return false;
    lastWriteOk_ = true;
    // Comparing with the shown text keeps an unchanged cell from putting the dataset into Edit
    // state.
    if (typed == grid_->cellText(row, columnIndex)) return true;  // nothing changed
    lastWriteOk_ = false;
    try {
        QString text = typed;
        db::Field* f = c->field();
        // Browse is switched to Edit before the hook runs, so the hook and the write below both
        // act on the edited row.
        if (ds->state() == db::DatasetState::Browse) ds->edit();
        db::Value value(text.toStdString());
        bool handled = false;
        // The hook may change the text it is given; setting handled refuses the write and marks it
        // refused, with nothing shown here.
        if (c->onUpdateData) c->onUpdateData(*c, text, value, handled);
        if (handled) {
            lastWriteRefused_ = true;
            return false;
        }
        // The check may have moved or closed the dataset; then there is nothing to write.
        if (grid_->dataset() != ds || ds->currentRow() != row || c->field() != f || !f)
            return false;
        // A lookup column stores the chosen list row's key in the key field; any other column
        // converts the text to the field's type.
        if (f->kind() == db::FieldKind::Lookup)
            writeLookup(*c, *f, text);
        else
            f->setValue(parseText(*c, *f, text));
        lastWriteOk_ = true;
        return true;
    } catch (...) {
        lastWriteRefused_ = true;
        ControlDialogs::reportError(std::current_exception());
        return false;
    }
}

db::Value DataGridModel::parseText(const DataGridColumn& c, const db::Field& field,
                                   const QString& text) const {
    // The trimmed text decides emptiness and is what numbers and dates are parsed from; a text of
    // blanks only gives an empty Value, which clears the field.
    QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // Names the column in each error message, its title's inner whitespace collapsed.
    QString where = QStringLiteral("в столбце «%1»").arg(c.title().simplified());
    switch (field.type()) {
        case db::Type::Integer: {
            bool ok = false;
            qlonglong v = t.toLongLong(&ok);
            if (!ok)
                throw db::Error(QStringLiteral("«%1» — не целое число. Введите целое число %2.")
                                    .arg(t, where)
                                    .toStdString());
            return static_cast<std::int64_t>(v);
        }
        case db::Type::Float: {
            bool ok = false;
            // A comma is taken as the decimal point: "3,5" becomes "3.5" and so 3.5; infinities
            // and NaN are refused by the isfinite check.
            double v = QString(t).replace(',', '.').toDouble(&ok);
            if (!ok || !std::isfinite(v))
                throw db::Error(QStringLiteral("«%1» — не число. Введите число %2.")
                                    .arg(t, where)
                                    .toStdString());
            return v;
        }
        case db::Type::DateTime: {
            db::DateTime d;
            if (!db::parseDateTime(t.toStdString(), d))
                throw db::Error(QStringLiteral("«%1» — не дата. Введите дату %2 в виде ДД.ММ.ГГГГ.")
                                    .arg(t, where)
                                    .toStdString());
            return d;
        }
        case db::Type::Text:
            // The length is checked on the untrimmed text and a size of 0 or less means no limit:
            // with size 10, an 11-character text throws.
            if (field.size() > 0 && text.size() > field.size())
                throw db::Error(QStringLiteral("Текст %1 длиннее %2 знаков.")
                                    .arg(where)
                                    .arg(field.size())
                                    .toStdString());
            return text.toStdString();
        // Any other type stores the untrimmed text as it was typed.
        default:
            return text.toStdString();
    }
}

namespace {
// A field of a lookup field's list, by name; null while the list is closed.
const db::Field* listField(const db::Field& lookup, const std::string& name) {
    // Null when the field has no list dataset or that dataset is not active, so callers treat a
    // closed list like a missing field.
    const db::Dataset* list = lookup.lookupDataset();
    return list && list->active() ? list->findField(name) : nullptr;
}
}  // namespace

QStringList DataGridModel::lookupChoices(int columnIndex) const {
    const DataGridColumn* c = grid_->column(columnIndex);
    const db::Field* f = c ? c->field() : nullptr;
    if (!f || f->kind() != db::FieldKind::Lookup) return {};
    // Without the list's result field, a closed list included, the column offers no choices.
    const db::Field* shown = listField(*f, f->lookupResultField());
    if (!shown) return {};
    const db::Dataset* list = f->lookupDataset();
    QStringList choices;
    // One entry per list row, in the list's order, duplicates kept.
    for (int row = 0; row < list->rowCount(); ++row)
        choices << QString::fromStdString(db::toText(list->valueAt(row, shown->index())));
    return choices;
}

// Writes the key of the lookup value chosen in a lookup column to the row's key field.
void DataGridModel::writeLookup(const DataGridColumn& c, const db::Field& f, const QString& text) {
    // The key field is found by name in the grid's dataset; the lookup field itself is never
    // written.
    db::Field& key = grid_->dataset()->field(f.keyField());
    // A blank text clears the key, so the cell shows no value.
    if (text.trimmed().isEmpty()) {
        key.setValue(db::Value());
        return;
    }
    const db::Field* shown = listField(f, f.lookupResultField());
    const db::Field* listKey = listField(f, f.lookupKeyField());
    const db::Dataset* list = f.lookupDataset();
    const std::string wanted = text.toStdString();
    // The first list row whose shown text equals the untrimmed text exactly gives its key; with a
    // closed list the loop never runs and the throw below reports the value as not in the list.
    for (int row = 0; shown && listKey && row < list->rowCount(); ++row) {
        if (db::toText(list->valueAt(row, shown->index())) == wanted) {
            key.setValue(list->valueAt(row, listKey->index()));
            return;
        }
    }
    // writeCell catches this, marks the write refused and shows the message.
    throw db::Error(QStringLiteral("«%1» нет в списке значений столбца «%2». Выберите значение из "
                                   "списка.")
                        .arg(text.trimmed(), c.title().simplified())
                        .toStdString());
}

void DataGridModel::reset() {
    // The counts change only between begin and end, so attached views rebuild from the new sizes.
    beginResetModel();
    db::Dataset* ds = grid_->dataset();
    rows_ = ds ? ds->rowCount() : 0;
    columns_ = grid_->columnCount();
    endResetModel();
}

void DataGridModel::currentRowChanged() {
    // While the grid's columns are updating, the refresh is left to the grid through
    // pendingReset_.
    if (grid_->columnsUpdating()) {
        grid_->pendingReset_ = true;  // shown when the columns' update ends
        return;
    }
    db::Dataset* ds = grid_->dataset();
    int rows = ds ? ds->rowCount() : 0;
    // A row came or went, so a whole reset; otherwise only the current row's cells and its header
    // mark are repainted.
    if (rows != rows_) {
        reset();
        return;
    }
    if (!ds || rows_ == 0) return;
    rowsRepainted(ds->currentRow(), ds->currentRow());
}

void DataGridModel::rowsRepainted(int first, int last) {
    // Clamped to the kept rows: with rows_ 10, first -2 and last 12 become 0 and 9; an empty table
    // or one with no columns emits nothing.
    first = std::max(0, first);
    last = std::min(rows_ - 1, last);
    if (first > last || columns_ == 0) return;
    emit dataChanged(index(first, 0), index(last, columns_ - 1));
    // The vertical header is told too, since its current-row mark depends on the dataset's state.
    emit headerDataChanged(Qt::Vertical, first, last);
}

}  // namespace ui
