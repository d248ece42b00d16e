/*
 * Splits clipboard text into rows of cells in one pass over its characters. A quoted flag decides
 * whether tabs, line ends and quotation marks are data or structure. Empty text gives no rows, and
 * a blank line in the middle gives a row holding one empty cell.
 */
#include "sheet/PastedTable.h"

#include <algorithm>

namespace sheet {

PastedTable PastedTable::parse(const QString& text) {
    PastedTable table;
    QStringList row;
    QString cell;
    bool quoted = false;  // inside a cell enclosed in quotation marks
    bool cellStarted = false;
    auto endCell = [&] {
        row << cell;
        cell.clear();
        cellStarted = false;
    };
    auto endRow = [&] {
        endCell();
        table.rows.push_back(row);
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, a doubled quotation mark is one literal mark, and a single one ends the
        // quoting. Whatever follows it, up to the next tab or line end, joins the same cell: "a"b
        // gives ab.
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        // Only a quotation mark that opens a cell starts quoting; one inside a cell is literal, so
        // 5" stays 5".
        if (c == u'"' && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == u'\t') {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is taken as one line end, not two.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            endRow();
        } else {
            cell += c;
            cellStarted = true;
        }
    }
    // What follows the last line end is a row only when it holds something.
    if (!cell.isEmpty() || !row.isEmpty() || cellStarted) endRow();
    return table;
}

int PastedTable::columnCount() const {
    qsizetype n = 0;
    // Rows may differ in length; the widest sets the count, and a table with no rows gives 0.
    for (const QStringList& r : rows) n = std::max(n, r.size());
    return static_cast<int>(n);
}

}  // namespace sheet
