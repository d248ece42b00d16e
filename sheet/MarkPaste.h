#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace data {
class TDM_ZOL_3;
}
namespace ui {
class DataGrid;
}

namespace sheet {

// Marks pasted from a spreadsheet into the mark grid. The block's first column goes to the
// grid's current column and the block's other columns to the shown columns to its right;
// its rows go to the rows from the current one downwards, or, when the block's first
// column holds students' names, to the rows of those students. Every value goes through
// the data module's check of a typed mark, and each row is saved as a typed row is (the
// save rules and its history in one transaction). Nothing is told while it runs: what was
// refused is collected, and summary() says it in one message.
class MarkPaste {
  public:
    // One cell that was not written.
    struct Refusal {
        QString student;
        QString column;
        QString value;
        QString reason;
    };
    struct Outcome {
        int written = 0;        // values written and saved
        int rowsSaved = 0;      // rows saved
        int rowsLeftOut = 0;    // rows of the block below the sheet's last row
        bool byName = false;    // rows matched by the names in the block's first column
        bool declined = false;  // the teacher did not want a block cut at the last row
        bool stopped = false;   // the server refused a save: the rest was left alone
        std::vector<Refusal> refused;
        QStringList unknownNames;
        QStringList savedRowIds;  // id_mark_mag of each row saved
    };

    MarkPaste(data::TDM_ZOL_3& dm, ui::DataGrid& grid, int admissionStrict);

    // Pastes the plain text of the clipboard at the grid's current cell. A block with more
    // rows than remain below the current row is cut at the last row only if the teacher
    // agrees (asked through the message service). A row being edited is saved first;
    // its refusal reaches the caller and nothing is pasted.
    Outcome paste(const QString& text);

    // The message after a paste: what was written, each refused cell (student, column,
    // value, reason) and the names that match no student; empty when there is nothing to
    // say beyond a clean paste.
    static QString summary(const Outcome& outcome);

  private:
    void pasteRow(int row, const QStringList& cells, int firstCell, Outcome& out);

    data::TDM_ZOL_3& dm_;
    ui::DataGrid& grid_;
    int admissionStrict_;
    std::vector<int> columns_;  // grid column of each block column (-1: none)
};

}  // namespace sheet
