#pragma once

#include <string>

namespace db {
class Error;
}

namespace data {

// Why the server did not take a mark row, as far as the teacher has anything to do about
// it: the row was changed on another workstation after the sheet was read (the write-back
// found it no more as it was read), another workstation held the row locked longer than
// the server waits, or any other refusal (rights, a closed control point), whose text is
// the server's own.
enum class SaveFailure { ChangedElsewhere, LockedElsewhere, Refused };

SaveFailure saveFailureOf(const db::Error& error);

// The message of a row changed on another workstation: the student, what happened, what
// the teacher typed (`typed`, "РК 2: 25; Доп. балл: 3"; empty when nothing), and the
// choice between reading the row again (Yes) and going on editing it (No).
std::string changedRowMessage(const std::string& student, const std::string& typed);
// The message of a row another workstation held locked: what was typed stays.
std::string lockedRowMessage(const std::string& student);
// The reason a sheet-wide command gives for a row it could not save, in a few words.
std::string saveFailureReason(const db::Error& error);

}  // namespace data
