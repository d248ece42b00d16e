#include "sheet/SheetGlance.h"

#include <cmath>

#include "data/GradeBands.h"
#include "data/MarkFields.h"
#include "data/MinimumShare.h"
#include "db/Dataset.h"

namespace sheet {

namespace {

bool isMarkField(const std::string& f) {
    for (const char* m : data::kMarkFields)
        if (f == m) return true;
    return false;
}

QString number(double v) {
    return QString::number(v, 'f', v == std::floor(v) ? 0 : 1);
}

}  // namespace

SheetGlance SheetGlance::compute(const db::Dataset& sheet, const db::Dataset& rules,
                                 const data::GradeBands& bands, data::AssessmentClass cls) {
    SheetGlance g;
    if (!sheet.active()) return g;
    const int rows = sheet.rowCount();
    g.students = rows;

    // The control points of the rule, in the rule's order, each once.
    if (rules.active()) {
        const db::Field* pole = rules.findField("pole_mark_mag");
        const db::Field* name = rules.findField("name_pole");
        const db::Field* max = rules.findField("max");
        for (int r = 0; pole && r < rules.rowCount(); ++r) {
            const std::string f = db::toText(rules.valueAt(r, pole->index()));
            if (!isMarkField(f) || !sheet.findField(f)) continue;
            bool seen = false;
            for (const ControlPoint& p : g.points)
                seen = seen || p.field == QString::fromStdString(f);
            if (seen) continue;
            ControlPoint p;
            p.field = QString::fromStdString(f);
            p.title = name ? QString::fromStdString(db::toText(rules.valueAt(r, name->index())))
                           : p.field;
            const db::Value& m = max ? rules.valueAt(r, max->index()) : db::Value();
            p.max = db::isNull(m) ? 0 : db::toDouble(m);
            g.points.push_back(p);
        }
    }

    // Average and spread of the marks given; the marks still missing.
    std::vector<int> index;
    for (ControlPoint& p : g.points) {
        const int fi = sheet.field(p.field.toStdString()).index();
        index.push_back(fi);
        double sum = 0, squares = 0;
        for (int r = 0; r < rows; ++r) {
            const db::Value& v = sheet.valueAt(r, fi);
            if (db::isNull(v)) {
                ++p.missing;
                continue;
            }
            const double x = db::toDouble(v);
            ++p.marked;
            sum += x;
            squares += x * x;
        }
        if (p.marked > 0) {
            p.average = sum / p.marked;
            p.spread = std::sqrt(std::max(0.0, squares / p.marked - p.average * p.average));
        }
    }

    // Grades, in the order of their bands, then any other name the sheet shows.
    const int gradeField = sheet.field("ball_name").index();
    auto countGrade = [&g](const QString& name) {
        for (GradeCount& c : g.grades)
            if (c.grade == name) {
                ++c.students;
                return;
            }
        g.grades.push_back({name, 1});
    };
    for (int b = 0; b < data::kBandCount; ++b) {
        const auto band = static_cast<data::Band>(b);
        if (bands[band].lower < data::GradeBands::kEmpty)
            g.grades.push_back({data::bandName(band), 0});
    }
    for (int r = 0; r < rows; ++r) {
        // The grade the total earns; the stored grade the sheet shows after it in brackets
        // when the two disagree ("хор(отл)") is what was saved, not where the row stands.
        const QString name = QString::fromStdString(db::toText(sheet.valueAt(r, gradeField)))
                                 .section(u'(', 0, 0)
                                 .trimmed();
        countGrade(name.isEmpty() ? QStringLiteral("без оценки") : name);
    }

    // The pass band of the assessment.
    const data::Band pass = cls == data::AssessmentClass::Credit        ? data::Band::Credit
                            : cls == data::AssessmentClass::Attestation ? data::Band::Attested
                                                                        : data::Band::Satisfactory;
    if (cls != data::AssessmentClass::Other && bands[pass].lower < data::GradeBands::kEmpty)
        g.passLower = bands[pass].lower;

    // The control points the group has passed so far: those at least half the rows have a
    // mark in. An exam a few students sat early does not yet count against the others,
    // and a mark missing where most have one does not hide a student's shortfall.
    const int student = sheet.field("student").index();
    const int id = sheet.field("id_mark_mag").index();
    for (int r = 0; r < rows; ++r) {
        AtRisk risk;
        double points = 0, reachable = 0;
        for (std::size_t k = 0; k < g.points.size(); ++k) {
            const ControlPoint& p = g.points[k];
            const db::Value& v = sheet.valueAt(r, index[k]);
            const std::string f = p.field.toStdString();
            // the extra points add to what a student has, never to what was offered
            const bool extra = f == "dop" || f == "dop2";
            const bool passed = p.marked > 0 && 2 * p.marked >= rows;
            if (passed && !extra) reachable += p.max;
            if (db::isNull(v)) continue;
            const double mark = db::toDouble(v);
            if (passed || extra) points += mark;
            if (data::countsForMinimumShare(f) && data::belowMinimumShare(p.max, mark))
                risk.reasons << QStringLiteral("%1: %2 из %3, меньше 61 %")
                                    .arg(p.title, number(mark), number(p.max));
        }
        if (g.passLower && reachable > 0 && points * 100 / reachable < *g.passLower)
            risk.reasons << QStringLiteral("%1 из %2 возможных по выставленным точкам, меньше %3 %")
                                .arg(number(points), number(reachable), number(*g.passLower));
        if (risk.reasons.isEmpty()) continue;
        risk.row = r;
        risk.id = db::isNull(sheet.valueAt(r, id)) ? 0 : db::toInteger(sheet.valueAt(r, id));
        risk.student = QString::fromStdString(db::toText(sheet.valueAt(r, student)));
        g.atRisk.push_back(std::move(risk));
    }
    return g;
}

}  // namespace sheet
