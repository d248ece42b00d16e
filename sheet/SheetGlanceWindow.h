#pragma once

#include <QDialog>
#include <functional>

#include "db/DatasetListener.h"
#include "sheet/SheetGlance.h"

class QBarSet;
class QBarCategoryAxis;
class QChartView;
class QLabel;
class QListWidget;
class QTableWidget;
class QValueAxis;

namespace sheet {

// The open sheet at a glance, in a window beside the main one: a bar chart of how many
// students have each grade, a table of the control points (average, spread, marks given
// and missing) and the students at risk, each of whom a click finds in the grid. It
// follows the sheet: every save, every reload, and a closed sheet.
class SheetGlanceWindow : public QDialog, public db::DatasetListener {
    Q_OBJECT
  public:
    // What the window is worked out from, read again on every change.
    using Source = std::function<SheetGlance()>;

    SheetGlanceWindow(db::Dataset& sheet, Source source, QWidget* parent = nullptr);
    ~SheetGlanceWindow() override;

    const SheetGlance& glance() const { return glance_; }
    // Works the figures out again and shows them.
    void refresh();

    QChartView* Chart;
    QBarSet* Grades;
    QTableWidget* Points;
    QListWidget* AtRisk;
    QLabel* Heading;

    // Asked to show a student's row (the row in the grid's order).
    std::function<void(int row)> onJump;

    void datasetChanged(db::Dataset&) override;
    void stateChanged(db::Dataset&) override;

  private:
    void refreshSoon();

    db::Dataset* sheet_;
    Source source_;
    SheetGlance glance_;
    QBarCategoryAxis* gradeAxis_;
    QValueAxis* countAxis_;
    bool pending_ = false;
};

}  // namespace sheet
