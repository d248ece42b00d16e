#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QTableView;

namespace history {

// Keeps the first row and the first column of a table in place while its cells scroll
// beneath them, as the titles and the leading column of a list are expected to stay: three
// views over the table's own model and selection lie on top of its cells (the row, the
// column and their corner) and follow its column widths, row heights and scrolling. The
// columns are resized by dragging their edges in the fixed row.
class FrozenCells : public QObject {
    Q_OBJECT
  public:
    explicit FrozenCells(QTableView* table);

    QTableView* topRow() const { return top_; }
    QTableView* leftColumn() const { return left_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTableView* overlay();
    void schedule();
    void place();
    // The column whose right edge lies within a few pixels of x in the fixed row; -1: none.
    int edgeAt(int x) const;

    QTableView* table_;
    QTableView* top_ = nullptr;
    QTableView* left_ = nullptr;
    QTableView* corner_ = nullptr;
    QPointer<QWidget> tableCells_;  // the table's viewport
    QWidget* topCells_ = nullptr;   // the fixed row's viewport, compared only
    bool scheduled_ = false;
    int dragged_ = -1;  // the column being resized
    int dragStartX_ = 0;
    int dragStartWidth_ = 0;
};

}  // namespace history
