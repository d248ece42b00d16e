#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/MarkFields.h"

namespace formula {
class TParser;
}

namespace data {

// The values of the grading rule's formulas for a row's marks. A formula's value depends
// on its text and the fourteen marks alone, so an answer once worked out is kept for
// the last few sets of marks: a typed mark's total, worked out by the mark check, is not
// worked out again when the row shows its computed fields, nor for each field the save
// rules set afterwards.
class FormulaResults {
  public:
    // The marks m1..m12, dop, dop2 as the formulas see them (whole numbers).
    using Marks = std::array<double, kControlPointCount>;

    // The value of `expression` for `marks`; evaluated by `parser` (its variables and
    // expression set first) only when no answer is kept. A parser error reaches the
    // caller and nothing is kept.
    long double value(formula::TParser& parser, const std::string& expression, const Marks& marks);

    // How many times a formula was handed to the parser, since the start of the run.
    std::uint64_t evaluations() const { return evaluations_; }

  private:
    struct Answer {
        std::string expression;
        long double value;
    };
    struct MarkSet {
        Marks marks{};
        std::vector<Answer> answers;
    };
    // The sets of marks seen last, the newest at `newest_`: the row as it was read and as
    // it is being edited, with room for a couple of rows more.
    static constexpr std::size_t kSets = 4;
    std::array<MarkSet, kSets> sets_;
    std::size_t used_ = 0;
    std::size_t newest_ = 0;
    std::uint64_t evaluations_ = 0;
    // The parser whose variables hold `bound_` (nobody else sets a rule's marks on it).
    const formula::TParser* boundParser_ = nullptr;
    Marks bound_{};
};

}  // namespace data
