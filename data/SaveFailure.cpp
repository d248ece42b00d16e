/*
 * Sorts a server error on saving a mark row into one of three kinds and builds the teacher's texts
 * for them. saveFailureOf decides the kind; saveFailureReason turns it into a short phrase for
 * sheet-wide commands; the two message builders make the dialogs for a changed or a locked row.
 */
#include "data/SaveFailure.h"

#include "db/Dataset.h"
#include "db/Error.h"

namespace data {

// The row-not-located test runs first and needs both no server number and that exact text; only
// then is the lock-timeout number checked.
SaveFailure saveFailureOf(const db::Error& error) {
    // The write-back's own answer (no server number) when no row matched what was read.
    if (error.nativeError() == 0 && std::string(error.what()) == db::kRowNotLocated)
        return SaveFailure::ChangedElsewhere;
    if (error.nativeError() == db::kLockTimeoutError) return SaveFailure::LockedElsewhere;
    return SaveFailure::Refused;
}

std::string changedRowMessage(const std::string& student, const std::string& typed) {
    std::string text = "Строку студента \"" + student +
                       "\" изменили на другом рабочем месте после того, как вы открыли "
                       "ведомость, поэтому ваши изменения не сохранены.";
    // When `typed` is empty, the "you typed" paragraph is left out and the message goes straight
    // to the question.
    if (!typed.empty()) text += "\n\nВы ввели: " + typed + ".";
    text +=
        "\n\nЗагрузить строку заново с сервера?\n"
        "«Да» — показать значения, сохранённые на сервере (введённое вами пропадёт).\n"
        "«Нет» — продолжить правку строки.";
    return text;
}

std::string lockedRowMessage(const std::string& student) {
    return "Строку студента \"" + student +
           "\" сейчас изменяют на другом рабочем месте, и сервер не дождался, пока она "
           "освободится.\n\nВведённые значения остались в строке: сохраните её ещё раз "
           "немного позже.";
}

std::string saveFailureReason(const db::Error& error) {
    switch (saveFailureOf(error)) {
        case SaveFailure::ChangedElsewhere:
            return "строку изменили на другом рабочем месте после открытия ведомости";
        case SaveFailure::LockedElsewhere:
            return "строку в это время изменяли на другом рабочем месте";
        case SaveFailure::Refused:
            break;
    }
    // Refused breaks out of the switch to here, so any other refusal shows the server's own text.
    return error.what();
}

}  // namespace data
