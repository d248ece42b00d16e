#pragma once

#include <QString>

namespace sheet {

// One pasted cell read as a mark: blanks (also no-break ones) around it dropped, a
// decimal comma taken as a point, a fraction of nothing but zeros dropped ("15,0" is 15).
struct PastedMark {
    enum class Kind { Empty, Whole, Fraction, Text };
    Kind kind = Kind::Empty;
    QString text;  // the whole number as it is typed ("15", "-3"), or the cell trimmed

    static PastedMark read(const QString& cell);
};

}  // namespace sheet
