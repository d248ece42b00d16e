// What the data module does to a mark row about to be saved: a row the teacher did not
// change is not written at all, a row barred by attendance is refused, the stored total
// takes the computed one, the row is stamped with who saved it for which sheet and when,
// and the stored grade follows the total when a mark changed.
#include <algorithm>
#include <cmath>

#include "data/GradingIds.h"
#include "data/LoginContext.h"
#include "data/MarkFields.h"
#include "data/MarkSheetRecord.h"
#include "data/MinimumShare.h"
#include "data/SaveFailure.h"
#include "data/TDM_ZOL_3.h"
#include "db/Error.h"
#include "ui/ConnectionNotice.h"
#include "ui/MessageService.h"
#include "values/DateTimeText.h"

namespace data {

namespace {

// The minimum-share rule on the row being saved: false when one of its marks falls short.
// A rule row naming a field the sheet does not have is passed over.
bool minimumShareHolds(db::Dataset& sheet, db::Dataset& rules) {
    if (!rules.active()) return true;
    const db::Bookmark at = rules.bookmark();
    bool holds = true;
    for (rules.first(); !rules.eof() && holds; rules.next()) {
        const std::string pole = rules.field("pole_mark_mag").asString();
        if (!countsForMinimumShare(pole)) continue;
        db::Field* mark = sheet.findField(pole);
        if (!mark) continue;
        if (belowMinimumShare(rules.field("max").asDouble(), mark->asDouble())) holds = false;
    }
    if (rules.bookmarkValid(at)) rules.gotoBookmark(at);
    return holds;
}

// Whether the edit being saved changed one of the row's marks (as against the row read).
bool marksChanged(const db::Dataset& sheet) {
    for (const db::Field* f : sheet.changedFields())
        if (std::find_if(kMarkFields.begin(), kMarkFields.end(),
                         [f](const char* mark) { return f->name() == mark; }) != kMarkFields.end())
            return true;
    return false;
}

}  // namespace

std::string SheetNumber(const SheetChoice& c) {
    return db::toText(c.group) + "-" + db::toText(c.semester) + "-" + db::toText(c.discipline) +
           "-" + db::toText(c.assessment);
}

void TDM_ZOL_3::ADO_SP_SortBeforePost(db::Dataset& sheet) {
    // A row whose data nobody changed (a refused entry, the save button pressed on a row
    // only looked at) is not written: its edit just ends. Stamping it would send a row the
    // server may refuse (closed by the dean's office) for nothing the teacher did.
    if (sheet.state() == db::DatasetState::Edit && sheet.changedFields().empty()) {
        sheet.cancel();
        return;
    }
    // The stored grade follows the total only when a mark changed: a date, or a grade
    // chosen from the menu, leaves the grade the row has.
    const bool gradeFollowsTotal = marksChanged(sheet);
    const db::Value attendance = sheet.field("id_poseshal").value();
    if (!db::isNull(attendance) && db::toInteger(attendance) == 1) {
        ui::MessageService::show(QString(), QString::fromUtf8(kNotAdmittedMessage));
        sheet.cancel();
        throw db::Abort();
    }
    // The stamps go in as one change: the computed fields are worked out once, after the
    // last of them, not again for each.
    ComputedFields::Batch batch(computedFields_, sheet);
    const LoginContext& login = loginContext();
    sheet.field("id_teacher").setValue(db::Value(std::int64_t{login.TeacherId}));
    const db::Value total = sheet.field("ball1").value();
    sheet.field("ball").setValue(db::isNull(total) ? db::Value(0.0) : total);

    if (view_) {
        const SheetChoice& c = view_->sheetChoice();
        if (!db::isNull(c.group) && !db::isNull(c.semester) && !db::isNull(c.discipline)) {
            if (c.IsStream == 0)
                sheet.field("id_group").setValue(db::Value(db::toInteger(c.group)));
            if (c.RuleId != -1) sheet.field("id_ebe_var").setValue(db::Value(c.RuleId));
            const std::string number = SheetNumber(c);
            if (sheet.field("p35").asString() != number)
                sheet.field("p35").setValue(db::Value(number));
            sheet.field("id_discipline").setValue(db::Value(db::toInteger(c.discipline)));
            const db::Field* session = sheet.findField("sessiya");
            const bool reexamination = session && session->asInteger() != 0;
            if (gradeFollowsTotal && !reexamination && sheet.field("CanEdit").asInteger() != 0) {
                const GradingIds ids = gradingIdsOf(login);
                const std::int64_t grade =
                    login.MinShareRule && !minimumShareHolds(sheet, ADOQ_est_config)
                        ? std::int64_t{11}
                        : GradeIdForTotal(sheet, assessmentClassOf(ids), GradeBands, ids);
                sheet.field("id_estimation").setValue(db::Value(grade));
            }
        }
    }
    if (controls_) controls_->setSelectionListsEnabled(true);
    // The column keeps a day: the time of the sign-in would make every reloaded row look
    // changed and leave a history row for a day that stayed the same.
    sheet.field("QOR_Update")
        .setValue(db::Value(values::fromDays(std::floor(values::toDays(login.ServerDate)))));
    batch.finish();
}

namespace {
const char* const kAskTheAdministrator =
    "\nНажмите кнопку \"отмена новой записи\" или клавишу [Esc]!\n"
    "Обратитесь к вашему администратору\"!";
}  // namespace

void TDM_ZOL_3::ADO_SP_SortEditError(db::Dataset&, const db::Error&, db::ErrorAction& action) {
    action = db::ErrorAction::Abort;
    ui::MessageService::show(
        QStringLiteral("Warning!"),
        QString::fromUtf8(std::string("Вы пытаетесь изменить строку, но у вас нет на это прав.") +
                          kAskTheAdministrator),
        QMessageBox::Warning);
}

// The teacher is told which field the server refused, then the server's own text follows.
// The row keeps what was typed (in edit state), so nothing is lost: the teacher may
// correct it or cancel with Esc. A row changed on another workstation since the sheet was
// read, and a row another workstation holds locked, are no refusal of rights: each gets
// its own message, and the server's English text is not shown after it. While a
// sheet-wide command collects its failures, the command reports them itself.
void TDM_ZOL_3::ADO_SP_SortPostError(db::Dataset& sheet, const db::Error& error,
                                     db::ErrorAction& action) {
    if (collectingSaveFailures_ > 0) return;
    // A save the network lost is no refusal: the teacher hears that the connection went
    // and the typed values stay.
    if (db::isConnectionFailure(error)) {
        ui::ConnectionNotice::showIfConnectionFailure(std::make_exception_ptr(error));
        return;
    }
    const SaveFailure kind = saveFailureOf(error);
    if (kind == SaveFailure::ChangedElsewhere) {
        action = db::ErrorAction::Abort;
        askAboutChangedRow(sheet);
        return;
    }
    if (kind == SaveFailure::LockedElsewhere) {
        action = db::ErrorAction::Abort;
        ui::MessageService::show(
            QStringLiteral("Уведомление"),
            QString::fromUtf8(lockedRowMessage(sheet.field("student").asString())),
            QMessageBox::Warning);
        return;
    }
    const std::string title = view_ ? view_->currentColumnTitle() : std::string();
    ui::MessageService::show(QStringLiteral("Warning!"),
                             QString::fromUtf8("Вы пытаетесь изменить запись в поле \"" + title +
                                               "\", но у вас нет на это прав."),
                             QMessageBox::Warning);
}

// The marks the teacher changed in the row being saved, as the grid titles them.
namespace {
std::string typedMarks(const db::Dataset& sheet, const MarkSheetView* view) {
    std::string out;
    for (const db::Field* f : sheet.changedFields()) {
        const std::string& name = f->name();
        if (std::find_if(kMarkFields.begin(), kMarkFields.end(),
                         [&](const char* m) { return name == m; }) == kMarkFields.end())
            continue;
        const std::string title = view ? view->columnTitleOf(name) : name;
        const std::string value = f->isNull() ? std::string("пусто") : db::toText(f->value());
        out += (out.empty() ? "" : "; ") + title + ": " + value;
    }
    return out;
}
}  // namespace

void TDM_ZOL_3::askAboutChangedRow(db::Dataset& sheet) {
    const QMessageBox::StandardButton answer =
        ui::MessageService::show(QStringLiteral("Уведомление"),
                                 QString::fromUtf8(changedRowMessage(
                                     sheet.field("student").asString(), typedMarks(sheet, view_))),
                                 QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) ReloadMarkSheet();
}

void TDM_ZOL_3::ReloadMarkSheet() {
    db::Dataset& sheet = ADO_SP_Sort;
    if (!sheet.active()) return;
    const db::Value key = sheet.isEmpty() ? db::Value() : sheet.field("id_mark_mag").value();
    sheet.cancel();
    sheet.disableControls();
    struct Resume {
        db::Dataset& sheet;
        ~Resume() { sheet.enableControls(); }
    } resume{sheet};
    sheet.close();
    sheet.open();
    if (!db::isNull(key)) sheet.locate("id_mark_mag", key);
}

void TDM_ZOL_3::ADO_SP_SortDeleteError(db::Dataset& sheet, const db::Error&,
                                       db::ErrorAction& action) {
    action = db::ErrorAction::Abort;
    sheet.next();
    ui::MessageService::show(
        QStringLiteral("Error"),
        QString::fromUtf8(std::string("Вы пытаетесь удалить строку, но у вас нет на это прав.") +
                          kAskTheAdministrator),
        QMessageBox::Critical);
}

}  // namespace data
