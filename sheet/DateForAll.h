#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "db/Values.h"

namespace data {
class TDM_ZOL_3;
}
namespace db {
class Dataset;
}

namespace sheet {

// The submission date given to every admitted student of the loaded sheet at once. Each
// row is saved on its own through the save rules (and leaves its history); a row that
// cannot take the date (barred by attendance, closed for changes) is passed over without
// a save, and a row the server refuses is passed over with the server's reason, so one
// such row does not keep the rest of the sheet undated. The run ends on the row it began
// on; what it did is told once, at its end (summary()).
class DateForAll {
  public:
    struct Skipped {
        std::string student;
        std::string reason;
    };
    struct Outcome {
        int dated = 0;  // rows that hold the date now (those that had it already too)
        std::vector<Skipped> skipped;
        bool stopped = false;  // the run was stopped before its last row
    };

    explicit DateForAll(data::TDM_ZOL_3& dm) : dm_(dm) {}

    // Runs before each row to be dated with the rows done and the rows to do in all
    // (the admitted students); answering false stops the run there. The rows done keep
    // their date.
    std::function<bool(int done, int total)> beforeRow;

    // Dates the admitted rows of the open mark sheet with `day` (midnight). Errors other
    // than a refused row (the sheet cannot be walked at all) reach the caller, after the
    // sheet went back to the row it started from where it still can.
    Outcome run(const db::DateTime& day);

    // Why a row cannot take a date; empty when it can.
    static std::string undatableReason(const db::Dataset& sheet);
    // The one message at the end of a run: how many rows got the date and which students
    // were passed over, and why.
    static QString summary(const Outcome& outcome, const QString& dayText);

  private:
    data::TDM_ZOL_3& dm_;
};

}  // namespace sheet
