#pragma once

#include <QString>
#include <QStringList>
#include <optional>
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

// One pasted cell read as a mark: blanks (also no-break ones) around it dropped, a
// decimal comma taken as a point, a fraction of nothing but zeros dropped ("15,0" is 15).
struct PastedMark {
    enum class Kind { Empty, Whole, Fraction, Text };
    Kind kind = Kind::Empty;
    QString text;  // the whole number as it is typed ("15", "-3"), or the cell trimmed

    static PastedMark read(const QString& cell);
};

}  // namespace sheet
