#include "data/ComputedFields.h"

#include <limits>
#include <string_view>

#include "data/MarkFields.h"
#include "data/MinimumShare.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "formula/Routines.h"
#include "formula/TParser.h"

namespace data {

namespace {

// The text of a value without a copy; empty for NULL or a non-text value.
const std::string& textOf(const db::Value& v) {
    static const std::string empty;
    const std::string* s = std::get_if<std::string>(&v);
    return s ? *s : empty;
}

// The stored grade of a row that has none yet (its id_estimation is empty): the name then
// stands alone, as it does once the row is saved with that grade, since there is no
// other grade to show in brackets.
constexpr std::int64_t kNoStoredGrade = std::numeric_limits<std::int64_t>::min();

// "Name grade G": G itself when it is the stored grade, G with the stored grade in
// brackets on an ordinary sheet, nothing on a re-examination sheet.
std::string nameGrade(const char* g, std::int64_t gId, std::int64_t stored, bool reexamination,
                      const GradingIds& ids) {
    if (stored == gId) return g;
    if (reexamination) return {};
    if (stored == kNoStoredGrade) return g;
    return std::string(g) + "(" + GradeShortName(stored, ids) + ")";
}

}  // namespace

double roundToDecimals(double value, int decimals) {
    const double step = decimals == 1 ? 0.1 : decimals == 2 ? 0.01 : 1.0;
    return formula::roundHalfEven(value / step) * step;
}

std::string cutToChars(std::string text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == n) {
            text.resize(i);
            break;
        }
        ++chars;
    }
    return text;
}

std::string gradeNameForTotal(double x, std::int64_t stored, bool reexamination,
                              AssessmentClass cls, const GradeBands& bands, const GradingIds& ids) {
    auto named = [&](Band b) {
        return nameGrade(bandName(b), gradeIdOf(b, ids), stored, reexamination, ids);
    };
    switch (cls) {
        case AssessmentClass::Attestation:
            if (bands.earns(Band::NotAttested, x)) return named(Band::NotAttested);
            if (bands.earns(Band::Attested, x)) return named(Band::Attested);
            return {};
        case AssessmentClass::Graded:
            for (Band b : {Band::Good, Band::Satisfactory, Band::Excellent, Band::Fail})
                if (bands.earns(b, x)) return named(b);
            break;
        case AssessmentClass::Credit:
            for (Band b : {Band::Credit, Band::NoCredit})
                if (bands.earns(b, x)) return named(b);
            break;
        case AssessmentClass::Other:
            return {};
    }
    if (x == 0 && stored == ids.GradeNotAdmittedId) return " н/п";
    if (bands.earns(Band::Absent, x)) return named(Band::Absent);
    return nameGrade("-", ids.GradeDashId, stored, reexamination, ids);
}

std::string gradeNameForShareFailure(std::int64_t stored, const GradingIds& ids) {
    if (stored == ids.GradeFailId || stored == kNoStoredGrade) return "н/у";
    return "н/у(" + GradeShortName(stored, ids) + ")";
}

db::Field* ComputedFields::FieldRef::find(db::Dataset& ds) {
    // The answer stands while the dataset's fields do (a reopened dataset builds new ones).
    if (dataset_ == &ds && stamp_ == ds.fieldsStamp()) return field_;
    dataset_ = &ds;
    stamp_ = ds.fieldsStamp();
    field_ = ds.findField(name_);
    return field_;
}

db::Field& ComputedFields::FieldRef::get(db::Dataset& ds) {
    if (db::Field* f = find(ds)) return *f;
    return ds.field(name_);  // raises the dataset's own error
}

ComputedFields::ComputedFields() {
    for (int i = 0; i < kControlPointCount; ++i) marks_[i] = FieldRef(kMarkFields[i]);
    for (int i = 0; i < 10; ++i) calc_[i] = FieldRef("calc" + std::to_string(i + 1));
}

db::Field& ComputedFields::markField(db::Dataset& sheet, const std::string& name) {
    for (FieldRef& r : byPole_)
        if (r.name() == name) return r.get(sheet);
    byPole_.emplace_back(name);
    return byPole_.back().get(sheet);
}

// One walk over the rule rows serves the formulas and the minimum-share test: the
// intermediate formulas in row order, the total's formula after them, then the test
// ("dop" never counts, every other control point needs 61 % of its maximum). The rule
// rows are left where a separate walk for each would leave them: at the end when the
// test runs, else on the total's row.
void ComputedFields::calculate(db::Dataset& sheet, const ComputedFieldsContext& ctx) {
    if (!ctx.gridHasDataset) return;
    if (held_ > 0 && holdingRow_ == &sheet) {
        // A field set during a batch: the row keeps what it showed when the batch began.
        for (std::size_t i = 0; i < heldOutputs_.size(); ++i)
            if (db::Field* f = outputRef(i).find(sheet)) f->setValue(heldOutputs_[i]);
        return;
    }
    const GradingIds& ids = ctx.ids;
    const std::int64_t stored = estimation_.get(sheet).asInteger();
    db::Field& ball1 = ball1_.get(sheet);
    const bool computeTotal = stored != ids.GradeNotAdmittedId;
    FormulaResults::Marks marks{};
    if (computeTotal)
        for (int i = 0; i < kControlPointCount; ++i)
            marks[static_cast<std::size_t>(i)] =
                formula::roundHalfEven(marks_[i].get(sheet).asDouble());

    db::Dataset& rules = ctx.estConfig;
    bool shareFailed = false;
    if (computeTotal || ids.MinShareRule) {
        db::Field& pole = pole_.get(rules);
        db::Field& text = formula_.get(rules);
        db::Field* max = ids.MinShareRule ? &max_.get(rules) : nullptr;
        const db::Value* totalFormula = nullptr;
        int totalRow = 0;
        int n = 0;
        for (rules.first(); !rules.eof(); rules.next()) {
            const std::string& name = textOf(pole.value());
            if (name.empty()) {
                if (!computeTotal) continue;
                if (n == 10) throw db::Error(kTooManyFormulasMessage);
                const long double v = results_.value(ctx.parser, textOf(text.value()), marks);
                calc_[n].get(sheet).setValue(db::Value(roundToDecimals(static_cast<double>(v), 1)));
                ++n;
                continue;
            }
            if (name == "ball1") {
                if (!totalFormula) {
                    totalFormula = &text.value();
                    totalRow = rules.recNo();
                }
                continue;
            }
            if (!max || !countsForMinimumShare(name)) continue;
            if (belowMinimumShare(max->asDouble(), markField(sheet, name).asDouble()))
                shareFailed = true;
        }
        if (computeTotal) {
            if (totalFormula) {
                const long double v = results_.value(ctx.parser, textOf(*totalFormula), marks);
                ball1.setValue(db::Value(roundToDecimals(static_cast<double>(v), 2)));
            } else {
                ball1.setValue(db::Value(0.0));
            }
        }
        if (totalFormula && !ids.MinShareRule) rules.setRecNo(totalRow);
    }

    db::Field* sessiya = sessiya_.find(sheet);
    const bool reexamination = sessiya && sessiya->asInteger() != 0;
    double x = ball1.asDouble();
    if (reexamination) {
        if (stored == ids.GradeSatisfactoryId)
            x = ctx.bands[Band::Satisfactory].lower;
        else if (stored == ids.GradeGoodId)
            x = ctx.bands[Band::Good].lower;
        else if (stored == ids.GradeExcellentId)
            x = ctx.bands[Band::Excellent].lower;
        else if (stored == ids.GradeCreditId)
            x = ctx.bands[Band::Credit].lower;
    }

    const std::int64_t shownAgainst = estimation_.get(sheet).isNull() ? kNoStoredGrade : stored;
    std::string name = shareFailed ? gradeNameForShareFailure(shownAgainst, ids)
                                   : gradeNameForTotal(x, shownAgainst, reexamination,
                                                       ctx.assessmentClass, ctx.bands, ids);
    ballName_.get(sheet).setValue(db::Value(cutToChars(std::move(name), 10)));
}

ComputedFields::FieldRef& ComputedFields::outputRef(std::size_t i) {
    if (i == 0) return ball1_;
    if (i == 1) return ballName_;
    return calc_[i - 2];
}

std::vector<db::Value> ComputedFields::inputsOf(db::Dataset& sheet) {
    std::vector<db::Value> in;
    in.reserve(kControlPointCount + 2);
    for (FieldRef& m : marks_) in.push_back(m.get(sheet).value());
    in.push_back(estimation_.get(sheet).value());
    db::Field* sessiya = sessiya_.find(sheet);
    in.push_back(sessiya ? sessiya->value() : db::Value());
    return in;
}

void ComputedFields::beginBatch(db::Dataset& sheet) {
    if (held_++ > 0) return;
    holdingRow_ = &sheet;
    heldOutputs_.clear();
    for (std::size_t i = 0; i < kOutputs; ++i) {
        db::Field* f = outputRef(i).find(sheet);
        heldOutputs_.push_back(f ? f->value() : db::Value());
    }
    heldInputs_ = inputsOf(sheet);
}

bool ComputedFields::endBatch(db::Dataset& sheet) {
    if (held_ == 0 || --held_ > 0) return false;
    holdingRow_ = nullptr;
    return inputsOf(sheet) != heldInputs_;
}

ComputedFields::Batch::Batch(ComputedFields& fields, db::Dataset& sheet)
    : fields_(fields), sheet_(sheet) {
    fields_.beginBatch(sheet_);
}

ComputedFields::Batch::~Batch() {
    // A batch left by an error (the save refused, the row cancelled) recalculates nothing.
    if (!finished_) fields_.endBatch(sheet_);
}

void ComputedFields::Batch::finish() {
    finished_ = true;
    if (fields_.endBatch(sheet_)) sheet_.refreshCalculatedFields();
}

}  // namespace data
