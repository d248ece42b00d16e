/*
 * Pastes a text block of marks into the mark sheet grid and reports what happened. paste() parses
 * the text and decides whether the first column names students. It maps the block's columns onto
 * the visible grid columns from the current one rightwards, keeping them in columns_ for pasteRow,
 * and plans which sheet row each block row goes to. It then calls pasteRow() row by row with grid
 * repaints held off. pasteRow() checks and sets each cell, then saves the row with one post.
 * Refusals, unknown names and left-out rows collect in the Outcome, which summary() turns into one
 * message.
 */
#include "sheet/MarkPaste.h"

#include <QHash>
#include <algorithm>

#include "data/MarkFields.h"
#include "data/TDM_ZOL_3.h"
#include "db/Error.h"
#include "sheet/PastedMark.h"
#include "sheet/PastedTable.h"
#include "ui/DataGrid.h"
#include "ui/DataGridColumn.h"
#include "ui/MessageService.h"

namespace sheet {

namespace {

// Case-insensitive, so a grid field spelled in a different case still counts as a mark field.
bool isMarkField(const QString& field) {
    for (const char* f : data::kMarkFields)
        if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A student's name as the sheet and a spreadsheet may spell it differently: case, extra
// blanks, ё for е.
QString nameKey(const QString& name) {
    // simplified() trims and collapses blanks. Case folding turns Ё into ё before it becomes е, so
    // "  ЁЛКА " and "елка" give the same key.
    QString k = name.simplified().toCaseFolded();
    k.replace(QChar(0x0451), QChar(0x0435));
    return k;
}

// Falls back to the field name when the title is blank after trimming.
QString columnTitle(const ui::DataGridColumn& c) {
    const QString t = c.title().simplified();
    return t.isEmpty() ? c.fieldName() : t;
}

// Keeps the grid from repainting after every value; the grid follows once at the end.
class ControlsOff {
  public:
    // The destructor re-enables controls also when pasting throws, so the grid is not left frozen.
    explicit ControlsOff(db::Dataset& ds) : ds_(ds) { ds_.disableControls(); }
    ~ControlsOff() { ds_.enableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

  private:
    db::Dataset& ds_;
};

bool editing(const db::Dataset& ds) {
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

}  // namespace

MarkPaste::MarkPaste(data::TDM_ZOL_3& dm, ui::DataGrid& grid, int admissionStrict)
    : dm_(dm), grid_(grid), admissionStrict_(admissionStrict) {}

MarkPaste::Outcome MarkPaste::paste(const QString& text) {
    Outcome out;
    db::Dataset* ds = grid_.dataset();
    const ui::DataGridColumn* start = grid_.currentColumn();
    // With no dataset, an empty sheet, no current column or nothing parsed, the default Outcome is
    // returned with nothing written.
    if (!ds || ds->isEmpty() || !start) return out;
    const PastedTable table = PastedTable::parse(text);
    if (table.rows.empty()) return out;

    // The students of the sheet by name; a name two students share matches neither.
    const int studentField = ds->field("student").index();
    QHash<QString, int> rowOfName;
    for (int r = 0; r < ds->recordCount(); ++r) {
        const QString key =
            nameKey(QString::fromStdString(db::toText(ds->valueAt(r, studentField))));
        // A second row with the same key replaces the row number with -1, which later lookups
        // treat like an unknown name.
        rowOfName.insert(key, rowOfName.contains(key) ? -1 : r);
    }
    // Names in the first column: a block of two columns or more whose first cells are all
    // texts, not numbers.
    if (table.columnCount() >= 2) {
        // Empty first cells are ignored, so a block whose first column is all empty is not taken
        // as named, and a one-column block never is.
        bool allText = true, any = false;
        for (const QStringList& r : table.rows) {
            const PastedMark m = PastedMark::read(r.value(0));
            if (m.kind == PastedMark::Kind::Empty) continue;
            any = true;
            if (m.kind != PastedMark::Kind::Text) allText = false;
        }
        out.byName = any && allText;
    }
    const int firstCell = out.byName ? 1 : 0;

    // The block's columns go to the shown columns from the current one rightwards.
    columns_.clear();
    const int startIndex = grid_.indexOfColumn(start);
    // The loop wants as many columns as the block has mark cells: a three-column named block wants
    // two. Hidden columns are skipped, and near the grid's right edge fewer may be found; pasteRow
    // refuses the surplus cells.
    for (int i = startIndex; i < grid_.columnCount() &&
                             static_cast<int>(columns_.size()) < table.columnCount() - firstCell;
         ++i) {
        if (grid_.column(i)->visible()) columns_.push_back(i);
    }

    // A row being edited is saved before anything is pasted: a refusal stops here.
    if (editing(*ds)) ds->post();
    // Zero-based, taken after the post and restored at the end; setRecNo is one-based, hence row +
    // 1 wherever it is called.
    const int startRow = ds->currentRow();

    // Which sheet row each block row goes to.
    std::vector<std::pair<int, const QStringList*>> plan;
    if (out.byName) {
        bool first = true;
        for (const QStringList& r : table.rows) {
            const QString name = r.value(0).simplified();
            // Only the first block row can be a heading, and it is skipped silently. Its name must
            // not be a sheet key (a name two students share is still a key), and every other cell
            // must read as text.
            const bool heading = first && !rowOfName.contains(nameKey(name)) &&
                                 std::all_of(r.begin() + 1, r.end(), [](const QString& c) {
                                     return PastedMark::read(c).kind == PastedMark::Kind::Text;
                                 });
            first = false;
            if (name.isEmpty() || heading) continue;
            const auto found = rowOfName.constFind(nameKey(name));
            if (found == rowOfName.constEnd() || *found < 0) {
                out.unknownNames << name;
                continue;
            }
            plan.emplace_back(*found, &r);
        }
    } else {
        const int rows = static_cast<int>(table.rows.size());
        // With 10 sheet rows and row 7 current, 3 remain. A block of 5 rows then asks: Yes pastes
        // 3 and counts 2 left out, while No returns with nothing pasted.
        const int remaining = ds->recordCount() - startRow;
        if (rows > remaining) {
            const QString question =
                QStringLiteral(
                    "Вставляется строк: %1, а от текущей строки до конца ведомости "
                    "их %2. Вставить первые %2 и остановиться на последней строке?")
                    .arg(rows)
                    .arg(remaining);
            if (ui::MessageService::show(QStringLiteral("Уведомление"), question,
                                         QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
                out.declined = true;
                return out;
            }
            out.rowsLeftOut = rows - remaining;
        }
        for (int i = 0; i < std::min(rows, remaining); ++i)
            plan.emplace_back(startRow + i, &table.rows[static_cast<std::size_t>(i)]);
    }

    {
        ControlsOff quiet(*ds);
        for (const auto& [row, cells] : plan) {
            pasteRow(row, *cells, firstCell, out);
            if (out.stopped) break;
        }
        // Puts the cursor back on the starting row, if that row still exists in the sheet.
        if (!ds->isEmpty() && ds->currentRow() != startRow && startRow < ds->recordCount())
            ds->setRecNo(startRow + 1);
    }
    return out;
}

void MarkPaste::pasteRow(int row, const QStringList& cells, int firstCell, Outcome& out) {
    db::Dataset& ds = *grid_.dataset();
    // The move comes first, because the student name and every later field access read this row.
    ds.setRecNo(row + 1);
    const QString student = QString::fromStdString(ds.field("student").asString());
    std::vector<Refusal> written;  // refused after all if the row is not saved
    auto refuse = [&](const QString& column, const QString& value, const QString& reason) {
        out.refused.push_back({student, column, value, reason});
    };
    for (int j = firstCell; j < cells.size(); ++j) {
        const PastedMark mark = PastedMark::read(cells[j]);
        if (mark.kind == PastedMark::Kind::Empty) continue;  // a blank cell keeps the mark
        const std::size_t k = static_cast<std::size_t>(j - firstCell);
        if (k >= columns_.size()) {
            refuse(QStringLiteral("—"), mark.text, QStringLiteral("справа нет столбца"));
            continue;
        }
        ui::DataGridColumn& column = *grid_.column(columns_[k]);
        const QString title = columnTitle(column);
        if (!isMarkField(column.fieldName())) {
            refuse(title, mark.text, QStringLiteral("в этот столбец оценки не ставятся"));
            continue;
        }
        // Each failed check records the cell and goes on to the next, so one bad cell does not
        // refuse the whole row.
        if (!grid_.cellEditable(row, columns_[k])) {
            refuse(title, mark.text, QStringLiteral("столбец закрыт для ввода"));
            continue;
        }
        QStringList told;
        bool refused = false;
        std::string typed = mark.text.toStdString();
        try {
            // The row enters editing only at its first checked cell. CheckTypedMark reports
            // through the callback, and its messages are joined into the refusal reason.
            if (ds.state() == db::DatasetState::Browse) ds.edit();
            refused = dm_.CheckTypedMark(
                column.fieldName().toStdString(), column.title().toStdString(), typed,
                admissionStrict_,
                [&](const std::string& message) { told << QString::fromStdString(message); });
            if (!refused) {
                db::Field& f = ds.field(column.fieldName().toStdString());
                // If stoll throws on the typed text, the std::exception branch handles it. The
                // number is stored as an integer, or as a double of the same whole value, to match
                // the field type.
                const std::int64_t v = std::stoll(typed);
                f.setValue(f.type() == db::Type::Integer ? db::Value(v)
                                                         : db::Value(static_cast<double>(v)));
            }
        } catch (const db::Abort&) {
            // Abort is handled apart from other exceptions and is reported as the row being closed
            // to change.
            refused = true;
            told << QStringLiteral("строку нельзя изменить");
        } catch (const std::exception& e) {
            // The check's conversion error, or the server's answer to its query.
            refused = true;
            // The reason depends on what the cell looked like: a fraction is told it needs a whole
            // number, text that it is not a number, and anything else gets the exception's own
            // message.
            if (mark.kind == PastedMark::Kind::Fraction)
                told << QStringLiteral("оценка ставится целым числом");
            else if (mark.kind == PastedMark::Kind::Text)
                told << QStringLiteral("не число");
            else
                told << QString::fromUtf8(e.what());
        }
        if (refused) {
            refuse(title, mark.text, told.join(QStringLiteral("; ")));
        } else {
            written.push_back({student, title, mark.text, {}});
        }
    }
    if (written.empty()) {
        // Refused values may have stamped the row: nothing of it is kept.
        if (editing(ds)) ds.cancel();
        return;
    }
    // The row's id, added to savedRowIds only after a successful post.
    const QString id = QString::fromStdString(ds.field("id_mark_mag").asString());
    auto lost = [&](const QString& reason) {
        // Cells that were accepted but lost with the row move to the refused list, each with the
        // row's failure reason.
        for (Refusal r : written) {
            r.reason = reason;
            out.refused.push_back(r);
        }
    };
    try {
        ds.post();
        // Accepted cells count as written only once their row is saved by this one post.
        out.written += static_cast<int>(written.size());
        ++out.rowsSaved;
        out.savedRowIds << id;
    } catch (const db::Abort&) {
        // The save rules refused the row after their own message and dropped its changes.
        if (editing(ds)) ds.cancel();
        lost(QStringLiteral("строка не сохранена"));
    } catch (const std::exception& e) {
        // The server refused the save: the rest of the block is left alone rather than
        // saved on a connection whose history may no longer follow.
        if (editing(ds)) ds.cancel();
        lost(QStringLiteral("сервер не сохранил строку: ") + QString::fromUtf8(e.what()));
        // Ends the paste: paste() breaks out of its loop after this row.
        out.stopped = true;
    }
}

QString MarkPaste::summary(const Outcome& o) {
    // No message when the user declined, or when everything went in, with nothing refused,
    // unknown, left out or stopped.
    if (o.declined) return {};
    if (o.refused.empty() && o.unknownNames.isEmpty() && o.rowsLeftOut == 0 && !o.stopped)
        return {};
    QStringList lines;
    lines << QStringLiteral("Вставлено оценок: %1, сохранено строк: %2.")
                 .arg(o.written)
                 .arg(o.rowsSaved);
    if (!o.refused.empty()) {
        lines << QStringLiteral("Не вставлены (%1):").arg(o.refused.size());
        for (const Refusal& r : o.refused) {
            QString line =
                QStringLiteral("%1, «%2»: «%3» — %4").arg(r.student, r.column, r.value, r.reason);
            // Adds a closing period unless the reason already ends with one or with an exclamation
            // mark, so messages that carry their own period do not get two.
            if (!line.endsWith(u'.') && !line.endsWith(u'!')) line += u'.';
            lines << line;
        }
    }
    if (!o.unknownNames.isEmpty())
        lines << QStringLiteral("Нет в ведомости: %1.")
                     .arg(o.unknownNames.join(QStringLiteral(", ")));
    if (o.rowsLeftOut > 0)
        lines << QStringLiteral("Строк ниже последней строки ведомости не вставлено: %1.")
                     .arg(o.rowsLeftOut);
    if (o.stopped)
        lines << QStringLiteral(
            "Вставка остановлена: сервер не сохранил строку, остальные "
            "строки не тронуты.");
    return lines.join(u'\n');
}

}  // namespace sheet
