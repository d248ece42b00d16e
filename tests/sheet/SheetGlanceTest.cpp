// The demo teacher's sheet of Базы данных, ИС-24-1 at a glance, against figures the test
// works out from the rows the server holds: grade counts, each control point's average,
// spread and missing marks, the students at risk; and the window following a save.
#include <QBarSet>
#include <QCoreApplication>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <map>

#include "sheet/MarkTools.h"
#include "sheet/SheetGlanceWindow.h"
#include "tests/sheet/SavingFixture.h"
#include "tests/support/Screenshot.h"

namespace sheettest {
namespace {

class Glance : public Saving {
  protected:
    // The sheet's rows as the server holds them (marks m1, m2, m3, dop), by student.
    struct Row {
        std::optional<double> m1, m2, m3, dop;
    };
    std::map<std::string, Row> rowsFromServer() {
        std::string ids;
        const int id = sheet().field("id_mark_mag").index();
        for (int r = 0; r < sheet().rowCount(); ++r)
            ids += (ids.empty() ? "" : ", ") + db::toText(sheet().valueAt(r, id));
        auto engine = server::Engine::open(database.toStdString(), server::qor::demo::bootLogin,
                                           server::qor::demo::bootPassword);
        const auto result = engine->execute(
            "SELECT s.s_fio, m.m1, m.m2, m.m3, m.dop FROM mark_mag m JOIN s_fio s ON "
            "s.id_student = m.id_student WHERE m.id_mark_mag IN (" +
            ids + ")");
        std::map<std::string, Row> rows;
        auto mark = [](const db::Value& v) -> std::optional<double> {
            if (db::isNull(v)) return std::nullopt;
            return db::toDouble(v);
        };
        for (const auto& r : result.resultSets.at(0).rows)
            rows[db::toText(r[0])] = {mark(r[1]), mark(r[2]), mark(r[3]), mark(r[4])};
        return rows;
    }
};

// The rule of the demo sheet: РК 1 and РК 2 of 30 points, Экзамен of 40, Доп. балл of 20;
// the total capped at 100; удов from 50, хор from 71, отл from 86, н/у below 50.
TEST_F(Glance, FiguresOfTheDemoSheetAgainstTheServersRows) {
    openSheet();
    sheet::SheetGlanceWindow* w = form->Tools->openGlance();
    ASSERT_NE(w, nullptr);
    const sheet::SheetGlance& g = w->glance();
    const auto rows = rowsFromServer();
    ASSERT_EQ(g.students, static_cast<int>(rows.size()));
    ASSERT_EQ(rows.size(), 23u);

    // grades by the total of each row
    std::map<QString, int> grades;
    for (const auto& [name, r] : rows) {
        const double total = std::min(
            r.m1.value_or(0) + r.m2.value_or(0) + r.m3.value_or(0) + r.dop.value_or(0), 100.0);
        grades[total >= 86 ? "отл" : total >= 71 ? "хор" : total >= 50 ? "удов" : "н/у"]++;
    }
    std::map<QString, int> shown;
    for (const auto& c : g.grades)
        if (c.students > 0) shown[c.grade] = c.students;
    EXPECT_EQ(shown, grades);
    // the chart shows the same counts
    ASSERT_EQ(w->Grades->count(), static_cast<int>(g.grades.size()));
    for (int i = 0; i < w->Grades->count(); ++i)
        EXPECT_EQ(w->Grades->at(i), g.grades[static_cast<std::size_t>(i)].students);

    // each control point: marks given, missing, average and spread
    struct Expected {
        const char* field;
        std::optional<double> Row::*mark;
    };
    const Expected points[] = {
        {"m1", &Row::m1}, {"m2", &Row::m2}, {"m3", &Row::m3}, {"dop", &Row::dop}};
    ASSERT_EQ(g.points.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(points[k].field);
        EXPECT_EQ(g.points[k].field, points[k].field);
        int marked = 0, missing = 0;
        double sum = 0, squares = 0;
        for (const auto& [name, r] : rows) {
            const std::optional<double> m = r.*(points[k].mark);
            if (!m) {
                ++missing;
                continue;
            }
            ++marked;
            sum += *m;
            squares += *m * *m;
        }
        EXPECT_EQ(g.points[k].marked, marked);
        EXPECT_EQ(g.points[k].missing, missing);
        if (marked) {
            const double mean = sum / marked;
            EXPECT_NEAR(g.points[k].average, mean, 1e-9);
            EXPECT_NEAR(g.points[k].spread, std::sqrt(squares / marked - mean * mean), 1e-9);
            EXPECT_EQ(w->Points->item(static_cast<int>(k), 2)->text(),
                      QString::number(mean, 'f', 1));
        }
    }
    EXPECT_EQ(g.points[2].marked, 0);  // nobody has sat the exam yet

    // at risk: a control point marked below 61 % of its maximum, or fewer points than the
    // pass band's share of what РК 1 and РК 2 offered so far (the exam is not marked yet)
    std::map<std::string, int> risky;
    for (const auto& [name, r] : rows) {
        int reasons = 0;
        if (r.m1 && *r.m1 < 30 * 0.61) ++reasons;
        if (r.m2 && *r.m2 < 30 * 0.61) ++reasons;
        const double has = r.m1.value_or(0) + r.m2.value_or(0) + r.dop.value_or(0);
        if (has * 100 / 60 < 50) ++reasons;
        if (reasons) risky[name] = reasons;
    }
    std::map<std::string, int> listed;
    for (const auto& a : g.atRisk)
        listed[a.student.toStdString()] = static_cast<int>(a.reasons.size());
    EXPECT_EQ(listed, risky);
    EXPECT_FALSE(risky.empty());
    EXPECT_EQ(w->AtRisk->count(), static_cast<int>(g.atRisk.size()));

    // a click on a student finds the row in the grid
    const sheet::SheetGlance::AtRisk last = g.atRisk.back();
    QListWidgetItem* item = w->AtRisk->item(w->AtRisk->count() - 1);
    w->AtRisk->scrollToItem(item);
    QTest::mouseClick(w->AtRisk->viewport(), Qt::LeftButton, {},
                      w->AtRisk->visualItemRect(item).center());
    EXPECT_EQ(sheet().currentRow(), last.row);
    EXPECT_EQ(sheet().field("student").asString(), last.student.toStdString());
    EXPECT_EQ(form->KXDBGridEh1->currentIndex().row(), last.row);
    EXPECT_NO_MESSAGE(log);

    QCoreApplication::processEvents();
    testsupport::saveScreenshot(w->grab().toImage(), QStringLiteral(QOR28_SCREENSHOT_DIR),
                                QStringLiteral("sheet-glance.png"), w->size(), 100);
}

TEST_F(Glance, TheWindowFollowsASaveAndAClosedSheet) {
    openSheet();
    sheet::SheetGlanceWindow* w = form->Tools->openGlance();
    ASSERT_EQ(w->glance().points.at(2).marked, 0);
    ASSERT_TRUE(sheet().locate("student", db::Value(std::string("Кусаинов Алихан Ерболович"))));
    ASSERT_TRUE(type("m3", "40"));
    form->SpeedButton2->click();
    ASSERT_NO_MESSAGE(log);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->glance().points.at(2).marked, 1);
    EXPECT_DOUBLE_EQ(w->glance().points.at(2).average, 40.0);
    // 30 + 25 + 40: his grade moved from удов to отл
    int excellent = 0;
    for (const auto& c : w->glance().grades)
        if (c.grade == "отл") excellent = c.students;
    EXPECT_GE(excellent, 1);
    // the same window comes to the front on a second call
    EXPECT_EQ(form->Tools->openGlance(), w);

    // an exam two students sat early: a mark below its share is told at once, but the
    // exam is not yet held against the others (the pass band is still measured on 60)
    ASSERT_TRUE(sheet().locate("student", db::Value(std::string("Лебедев Никита Игоревич"))));
    ASSERT_TRUE(type("m3", "10"));
    form->SpeedButton2->click();
    ASSERT_NO_MESSAGE(log);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->glance().points.at(2).marked, 2);
    bool lebedevTold = false;
    for (const auto& a : w->glance().atRisk) {
        for (const QString& reason : a.reasons) {
            EXPECT_FALSE(reason.contains("из 100")) << reason.toStdString();
            if (a.student == "Лебедев Никита Игоревич" &&
                reason == "Экзамен: 10 из 40, меньше 61 %")
                lebedevTold = true;
        }
    }
    EXPECT_TRUE(lebedevTold);

    pickText(form->DBLookupComboBox3, "Только Просмотр");
    pickText(form->DBLookupComboBox3, "Ведомость");
    QCoreApplication::processEvents();
    EXPECT_EQ(w->glance().points.at(2).marked, 2);
    EXPECT_EQ(w->glance().students, 23);
}

}  // namespace
}  // namespace sheettest
