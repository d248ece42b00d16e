#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/AssessmentClass.h"

namespace db {
class Dataset;
}
namespace data {
class GradeBands;
}

namespace sheet {

// The open sheet at a glance, worked out from the rows the grid shows (their computed
// totals and grade names included) and the sheet's rule rows: how many students have
// each grade, the average and spread of each control point with the marks still missing,
// and the students at risk.
struct SheetGlance {
    struct GradeCount {
        QString grade;  // the grade name the sheet shows; "без оценки" for none
        int students = 0;
    };
    struct ControlPoint {
        QString field;  // m1..m12, dop, dop2
        QString title;  // the rule row's name
        double max = 0;
        int marked = 0;      // rows with a mark
        int missing = 0;     // rows without one
        double average = 0;  // of the marks given
        double spread = 0;   // their standard deviation
    };
    // A student below a control point's minimum share, or below the pass band's share of
    // the points the control points passed so far offered (those at least half the rows
    // have a mark in; the extra points add to what a student has, not to what was offered).
    struct AtRisk {
        int row = 0;          // the row in the grid's order
        std::int64_t id = 0;  // id_mark_mag
        QString student;
        QStringList reasons;
    };

    int students = 0;
    std::vector<GradeCount> grades;
    std::vector<ControlPoint> points;
    std::vector<AtRisk> atRisk;
    // The lowest passing total of the sheet's assessment; none without such a band.
    std::optional<double> passLower;

    static SheetGlance compute(const db::Dataset& sheet, const db::Dataset& rules,
                               const data::GradeBands& bands, data::AssessmentClass cls);
};

}  // namespace sheet
