#pragma once

#include <string_view>

namespace data {

// The minimum-share rule, where the institution asks for it: every control point of the
// rule but the extra points "dop" needs 61 % of its maximum. The computed grade name and
// the stored grade of a saved row both follow it.

// Whether the rule row naming `pole` takes part: a control point's row, not an
// intermediate formula (empty), the total's row ("ball1") or "dop" (case ignored).
bool countsForMinimumShare(std::string_view pole);

// Whether a mark falls short of the share of the control point's maximum: the maximum
// is read as a whole number (halves to even), the mark as it is (empty reads 0).
bool belowMinimumShare(double max, double mark);

}  // namespace data
