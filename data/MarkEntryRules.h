#pragma once

#include <functional>
#include <string>

namespace db {
class Dataset;
}
namespace formula {
class TParser;
}

namespace data {

class ComputedFields;
class GradeBands;

// The check of a mark typed into a control point's cell, before the value is written
// into the row: the row's rights, a whole number within the control point's limits, the
// student's new total by the rule's formula, no passing total without admission, and
// the cap of 100 where the institution asks for it. Every check that runs to its end
// stamps the row with the day and time the mark was given.
//
// The check only answers: each refusal's text goes to `tell` at the moment it is
// decided (the window shows it), and check() returns whether the value is refused.
// Some refusals let the later steps run, so one typed mark may be told more than once.
// What the teacher is told when a typed mark is not a whole number (or nothing at all).
std::string notAWholeNumberMessage(const std::string& text);

class MarkEntryRules {
  public:
    // What the check reads besides the typed mark.
    struct Sources {
        db::Dataset& sheet;     // the mark sheet, on the row being edited
        db::Dataset& rules;     // the sheet's rule rows
        db::Dataset& scratch;   // a query of the module's own, for the assessment's kind
        db::Dataset& defaults;  // the institution's defaults query prepared at sign-in
        const GradeBands& bands;
        formula::TParser& parser;
        ComputedFields& computed;  // the row's calculation, whose formula values it shares
        int admissionStrict = 0;   // 1: no value at all for a student without admission
    };
    using Tell = std::function<void(const std::string& text)>;

    // `field` and `title` name the edited column; `text` is the entered text. A text that
    // is not a whole number (an empty one too) is refused with the conversion message,
    // and a server error raises its own: the value is then not written either.
    bool check(const Sources& in, const std::string& field, const std::string& title,
               std::string& text, const Tell& tell);

  private:
    // The total's formula of the last check: a rule without its total's row leaves it
    // as the one the remaining steps use.
    std::string expression_;
};

}  // namespace data
