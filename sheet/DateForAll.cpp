#include "sheet/DateForAll.h"

#include "data/Admission.h"
#include "data/SaveFailure.h"
#include "data/TDM_ZOL_3.h"
#include "db/Dataset.h"
#include "db/Error.h"

namespace sheet {

std::string DateForAll::undatableReason(const db::Dataset& sheet) {
    const db::Field* attendance = sheet.findField("id_poseshal");
    if (attendance && !attendance->isNull() && attendance->asInteger() == 1)
        return "нет допуска по посещаемости";
    const db::Field* canEdit = sheet.findField("CanEdit");
    if (canEdit && !canEdit->isNull() && canEdit->asInteger() == 0)
        return "строка закрыта для изменений";
    return {};
}

DateForAll::Outcome DateForAll::run(const db::DateTime& day) {
    db::Dataset& sheet = dm_.ADO_SP_Sort;
    Outcome out;
    if (!sheet.active() || sheet.isEmpty()) return out;
    // The module's messages for a refused row would stop the run at every such row; the
    // refusals are told once, at the end.
    data::TDM_ZOL_3::SaveFailuresCollected quiet(dm_);
    const db::Bookmark start = sheet.bookmark();
    struct BackToStart {
        db::Dataset& sheet;
        db::Bookmark start;
        ~BackToStart() {
            try {
                if (sheet.active() && sheet.state() != db::DatasetState::Browse) sheet.cancel();
                if (sheet.active() && sheet.bookmarkValid(start)) sheet.gotoBookmark(start);
            } catch (...) {
                // the run's own error is the one to report
            }
        }
    } back{sheet, start};

    std::vector<db::Bookmark> admitted;
    for (sheet.first(); !sheet.eof(); sheet.next())
        if (data::isAdmitted(sheet.field("primech").asString()))
            admitted.push_back(sheet.bookmark());

    const int total = static_cast<int>(admitted.size());
    for (int i = 0; i < total; ++i) {
        if (beforeRow && !beforeRow(i, total)) {
            out.stopped = true;
            break;
        }
        if (!sheet.bookmarkValid(admitted[static_cast<std::size_t>(i)])) continue;
        sheet.gotoBookmark(admitted[static_cast<std::size_t>(i)]);
        const std::string student = sheet.field("student").asString();
        const std::string reason = undatableReason(sheet);
        if (!reason.empty()) {
            out.skipped.push_back({student, reason});
            continue;
        }
        try {
            sheet.edit();
            sheet.field("p36").setValue(db::Value(day));
            sheet.post();
            ++out.dated;
        } catch (const db::Error& e) {
            // A lost connection ends the run: every later row would fail the same way. The
            // caller tells it once; the rows done keep their date.
            if (db::isConnectionFailure(e)) throw;
            // The refused row keeps what the server holds: the teacher did not type the
            // date into it, and a pending date would be posted again at the next move.
            if (sheet.state() != db::DatasetState::Browse) sheet.cancel();
            out.skipped.push_back({student, data::saveFailureReason(e)});
        } catch (const db::Abort&) {
            if (sheet.state() != db::DatasetState::Browse) sheet.cancel();
            out.skipped.push_back({student, "строку не удалось сохранить"});
        }
    }
    return out;
}

QString DateForAll::summary(const Outcome& outcome, const QString& dayText) {
    QString text = QStringLiteral("Дата сдачи \"%1\" установлена у студентов: %2.")
                       .arg(dayText)
                       .arg(outcome.dated);
    if (outcome.stopped) text += QStringLiteral("\nУстановка даты остановлена.");
    if (!outcome.skipped.empty()) {
        text += QStringLiteral("\n\nДата не установлена (%1):").arg(outcome.skipped.size());
        for (const Skipped& s : outcome.skipped)
            text += QStringLiteral("\n%1 — %2")
                        .arg(QString::fromStdString(s.student), QString::fromStdString(s.reason));
    }
    return text;
}

}  // namespace sheet
