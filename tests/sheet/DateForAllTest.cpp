// The submission date for all students, on the demo's Базы данных sheet of ИС-24-1: a date
// changes no grade, each dated row gets one history row for it, and rows that cannot take
// the date are passed over and listed in one message at the end, with no notice over it.
#include <QDateTimeEdit>
#include <QLocale>
#include <QPushButton>
#include <map>

#include "tests/sheet/SavingFixture.h"
#include "ui/TForm4.h"

namespace sheettest {
namespace {

class DateForAll : public Saving {
  protected:
    // id_mark_mag → a column of every row of the sheet, as the server holds it.
    std::map<std::int64_t, std::string> column(const std::string& expression) {
        auto engine = server::Engine::open(database.toStdString(), server::qor::demo::bootLogin,
                                           server::qor::demo::bootPassword);
        auto r = engine->execute("SELECT id_mark_mag, " + expression +
                                 " FROM mark_mag WHERE id_group = 1 AND id_discipline = 1 AND "
                                 "id_f_est = 1");
        std::map<std::int64_t, std::string> out;
        for (const auto& row : r.resultSets.at(0).rows)
            out[db::toInteger(row[0])] = db::isNull(row[1]) ? "NULL" : db::toText(row[1]);
        return out;
    }
    // Every admitted student's row, in the sheet's order: id and name.
    std::vector<std::pair<std::int64_t, std::string>> admittedRows() {
        std::vector<std::pair<std::int64_t, std::string>> rows;
        for (sheet().first(); !sheet().eof(); sheet().next())
            if (sheet().field("primech").asString() == "д")
                rows.emplace_back(sheet().field("id_mark_mag").asInteger(),
                                  sheet().field("student").asString());
        return rows;
    }
    // Answers Yes to every box and notes, for each, whether a loading notice was on screen.
    void answerYes() {
        ui::MessageService::setResponder([this](const ui::Message& m) {
            shown.append(m);
            bool covered = false;
            for (const ui::TForm4* notice : form->findChildren<ui::TForm4*>())
                covered = covered || notice->isVisible();
            noticeOver.append(covered);
            return QMessageBox::Yes;
        });
    }
    void TearDown() override {
        ui::MessageService::setResponder({});
        Saving::TearDown();
    }
    QList<ui::Message> shown;
    QList<bool> noticeOver;
};

// Dating every row used to save each one through the full save rules, which set the grade
// from the total: н/п, н/я and "не изуч." all turned into a fail.
TEST_F(DateForAll, ADateChangesNoGradeAndLeavesOneHistoryRowPerDatedRow) {
    openSheet();
    const auto gradesBefore = column("id_estimation");
    ASSERT_EQ(gradesBefore.at(5), "9");    // н/п
    ASSERT_EQ(gradesBefore.at(12), "25");  // не изуч.
    ASSERT_EQ(gradesBefore.at(14), "8");   // н/я
    const auto rows = admittedRows();
    ASSERT_GT(rows.size(), 15u);
    const QDate day = QDate::currentDate().addDays(-1);
    form->DateTimePicker1->setDate(day);
    markHistoryStart();
    answerYes();
    form->SpeedButton1->click();
    ASSERT_EQ(shown.size(), 2) << shown.last().text.toStdString();

    EXPECT_EQ(column("id_estimation"), gradesBefore);
    const auto dates = column("p36");
    const auto p36History = column(
        "(SELECT COUNT(*) FROM QOR_LOG l WHERE l.row_id = id_mark_mag "
        "AND l.descr LIKE 'Поле \"p36\"%' AND l.id_qor_log > " +
        std::to_string(lastLog) + ")");
    const auto gradeHistory = column(
        "(SELECT COUNT(*) FROM QOR_LOG l WHERE l.row_id = "
        "id_mark_mag AND l.descr LIKE 'Поле \"id_estimation\"%' AND "
        "l.id_qor_log > " +
        std::to_string(lastLog) + ")");
    const std::string dayText = day.toString("dd.MM.yyyy").toStdString();
    for (const auto& [id, student] : rows) {
        SCOPED_TRACE(student);
        // 15 is barred by attendance, 20 closed by the dean's office: neither is dated
        const bool dated = id != 15 && id != 20;
        EXPECT_EQ(dates.at(id) == dayText, dated) << dates.at(id);
        EXPECT_EQ(p36History.at(id), dated ? "1" : "0");
        EXPECT_EQ(gradeHistory.at(id), "0");
    }
}

// The barred student, the row the dean's office closed, and a row it closed after the
// sheet was read (which only the server's refusal reveals) are passed over; every other
// row gets the date, one message at the end says so, and the grid is back where it was.
TEST_F(DateForAll, RowsThatCannotBeDatedArePassedOverAndListedOnceAtTheEnd) {
    openSheet();
    const auto rows = admittedRows();
    changeBehindTheServer("UPDATE mark_mag SET is_closed = 1 WHERE id_mark_mag = 16");
    sheet().setRecNo(4);
    const std::int64_t startRow = sheet().field("id_mark_mag").asInteger();
    const QDate day = QDate::currentDate();
    form->DateTimePicker1->setDate(day);
    answerYes();
    form->SpeedButton1->click();

    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(noticeOver, (QList<bool>{false, false}));
    const ui::Message& summary = shown[1];
    EXPECT_EQ(summary.caption, "Уведомление");
    EXPECT_EQ(summary.icon, QMessageBox::Warning);
    EXPECT_EQ(summary.buttons, QMessageBox::Ok);
    auto name = [&](std::int64_t id) {
        for (const auto& r : rows)
            if (r.first == id) return QString::fromStdString(r.second);
        return QString();
    };
    EXPECT_EQ(summary.text,
              QStringLiteral("Дата сдачи \"%1\" установлена у студентов: %2.\n\n"
                             "Дата не установлена (3):\n"
                             "%3 — нет допуска по посещаемости\n"
                             "%4 — Строка ведомости закрыта деканатом: изменить её нельзя.\n"
                             "%5 — строка закрыта для изменений")
                  .arg(QLocale().toString(day, QLocale::ShortFormat))
                  .arg(rows.size() - 3)
                  .arg(name(15), name(16), name(20)));

    EXPECT_EQ(sheet().field("id_mark_mag").asInteger(), startRow);
    EXPECT_EQ(sheet().recNo(), 4);
    EXPECT_EQ(form->KXDBGridEh1->currentIndex().row(), 3);
    EXPECT_EQ(sheet().state(), db::DatasetState::Browse);
    EXPECT_FALSE(sheet().controlsDisabled());
    for (const ui::TForm4* notice : form->findChildren<ui::TForm4*>())
        EXPECT_FALSE(notice->isVisible());
    // the rows after the passed-over ones are dated too
    const auto dates = column("p36");
    const std::string dayText = day.toString("dd.MM.yyyy").toStdString();
    for (const auto& [id, student] : rows)
        EXPECT_EQ(dates.at(id) == dayText, id != 15 && id != 16 && id != 20) << student;
}

}  // namespace
}  // namespace sheettest
