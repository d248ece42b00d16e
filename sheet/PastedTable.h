#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace sheet {

// Cells as a spreadsheet or a text editor puts them on the clipboard as plain text: cells
// separated by tabs, rows by line ends (CR LF, LF or CR), a cell holding a tab, a line end
// or a quotation mark enclosed in quotation marks with the inner ones doubled. The line
// end after the last row, which every spreadsheet adds, makes no row of its own.
struct PastedTable {
    std::vector<QStringList> rows;

    static PastedTable parse(const QString& text);
    int columnCount() const;
};

}  // namespace sheet
