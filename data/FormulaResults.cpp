#include "data/FormulaResults.h"

#include <cstring>

#include "formula/TParser.h"

namespace data {

namespace {

// Marks compare as their bits: a whole number is always the same double, and a NaN
// never reaches a formula (an empty mark reads 0).
bool sameMarks(const FormulaResults::Marks& a, const FormulaResults::Marks& b) {
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

}  // namespace

long double FormulaResults::value(formula::TParser& parser, const std::string& expression,
                                  const Marks& marks) {
    MarkSet* set = nullptr;
    for (std::size_t i = 0; i < used_ && !set; ++i) {
        MarkSet& s = sets_[(newest_ + kSets - i) % kSets];
        if (sameMarks(s.marks, marks)) set = &s;
    }
    if (set) {
        for (const Answer& a : set->answers)
            if (a.expression == expression) return a.value;
    }

    // The variables are bound again only when another parser or other marks come.
    if (boundParser_ != &parser || !sameMarks(bound_, marks)) {
        for (std::size_t i = 0; i < marks.size(); ++i) parser.SetVariable(kMarkFields[i], marks[i]);
        boundParser_ = &parser;
        bound_ = marks;
    }
    parser.setExpression(expression);
    ++evaluations_;
    const long double v = parser.Value();

    if (!set) {
        newest_ = used_ == 0 ? 0 : (newest_ + 1) % kSets;
        if (used_ < kSets) ++used_;
        set = &sets_[newest_];
        set->marks = marks;
        set->answers.clear();
    }
    set->answers.push_back({expression, v});
    return v;
}

}  // namespace data
