#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "db/Dataset.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace db {
class Connection;
}

namespace sheet {

// The history of one row of the mark sheet, read-only: when, who, from which workstation
// and what changed, newest first, with a choice of one field. It reads the history table
// once with one statement of its own; a server that does not let it read the table is
// told so in the window instead of an error.
class MarkHistoryWindow : public QDialog {
    Q_OBJECT
  public:
    // One history row as read.
    struct Entry {
        QString when;
        QString who;
        QString workstation;
        QString sentence;
        QString field;  // the field the sentence names; empty for any other sentence
    };

    // `student` heads the window; `titles` gives a column title for a field name, where
    // the sheet shows one (field, title pairs).
    MarkHistoryWindow(db::Connection& connection, std::int64_t rowId, const QString& student,
                      const std::vector<std::pair<QString, QString>>& titles,
                      QWidget* parent = nullptr);

    // The statement that reads a mark row's history, newest first.
    static std::string statement(std::int64_t rowId);
    // The field a history sentence names ("m2" of `Поле "m2" изменило …`), or empty.
    static QString fieldOf(const QString& sentence);

    const std::vector<Entry>& entries() const { return entries_; }
    // Shows only the rows of one field; an empty name shows all.
    void showField(const QString& field);
    // Whether the history could be read; when not, why (shown in the window).
    bool readable() const { return readable_; }
    QString problem() const;

    QComboBox* FieldFilter;
    QTableWidget* Rows;
    QLabel* Notice;

  private:
    void read(db::Connection& connection, std::int64_t rowId);
    void fill();

    std::vector<Entry> entries_;
    QString field_;
    bool readable_ = false;
};

}  // namespace sheet
