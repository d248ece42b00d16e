#pragma once

// Procedures qor28-server serves instead of the QOR contract when started with
// --sample-procedures, so a test can call procedures on a database of its own making:
//
//   sample_divide @dividend int, @divisor int, @quotient int OUTPUT, @remainder int OUTPUT
//       RETURN 0 with both outputs set; RETURN 1 and NULL outputs when @divisor is 0.
//   sample_busy @rows bigint
//       counts @rows rows in SQLite and returns the count as one row: a request long
//       enough to cancel.

namespace qor28tools {

void registerSampleProcedures();

}  // namespace qor28tools
