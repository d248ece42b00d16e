// What the save of a mark row stores, read back from the demo database after the save
// button: the grade under the minimum-share rule, the grade left alone on a
// re-examination sheet, the history's sentences for empty values and apostrophes; and the
// data module's messages for a row that cannot be edited or deleted.
#include <QToolButton>

#include "history/HistoryWriters.h"
#include "tests/sheet/SavingFixture.h"
#include "ui/AddressWatcher.h"

namespace sheettest {
namespace {

using SaveRules = Saving;

const char* const kKusainov = "Кусаинов Алихан Ерболович";  // РК 1 30, РК 2 25, "д"

std::string markRow(std::int64_t id, const char* fields) {
    return std::string("SELECT ") + fields +
           " FROM mark_mag WHERE id_mark_mag = " + std::to_string(id);
}

// With the rule on, a control point under 61 % of its maximum stores grade 11 whatever
// the total; every point above it, or the rule off, stores the total's grade (71 to 86 is
// хор, 4). The extra point does not count.
TEST_F(SaveRules, TheMinimumShareRuleStoresGrade11) {
    struct Case {
        int rule;  // defaults row 28 at sign-in
        const char* m2;
        const char* m3;  // of 30 and of 40: 18 and 24 fall short, 19 and 25 do not
        const char* grade;
    };
    const Case cases[] = {
        {1, "25", "30", "4"}, {1, "18", "30", "11"}, {1, "25", "24", "11"},
        {1, "19", "25", "4"}, {0, "18", "30", "4"},  {0, "25", "24", "4"},
    };
    int rule = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("rule ") + std::to_string(c.rule) + ", m2 " + c.m2 + ", m3 " +
                     c.m3);
        if (c.rule != rule) {
            execute("UPDATE VuzDefaults SET id_field = " + std::to_string(c.rule) +
                    " WHERE id_vuz_defaults = 28");
            createForm();
            openSheet();
            rule = c.rule;
        }
        ASSERT_TRUE(sheet().locate("student", db::Value(std::string(kKusainov))));
        const std::int64_t id = sheet().field("id_mark_mag").asInteger();
        ASSERT_TRUE(type("m2", c.m2));
        ASSERT_TRUE(type("m3", c.m3));
        form->SpeedButton2->click();
        EXPECT_NO_MESSAGE(log);
        const auto row = readBack(markRow(id, "id_estimation, ball, m2, m3"));
        EXPECT_EQ(row[0], c.grade);
        EXPECT_EQ(row[1], std::to_string(30 + std::stoi(c.m2) + std::stoi(c.m3)));
        EXPECT_EQ(row[2], c.m2);
        EXPECT_EQ(row[3], c.m3);
    }
}

// On the FX re-examination sheet (opened for the test) a save stores the new total but
// leaves the stored grade as it was; the ordinary sheet's save of a failing total stores
// the failing grade.
TEST_F(SaveRules, AReExaminationSheetLeavesTheStoredGradeAlone) {
    execute(
        "UPDATE IndividualModulPermissPotok SET begDate = DATEADD(day, -1, GETDATE()) "
        "WHERE vid_rrnk = 1 AND id_rrnk_all = 1 AND id_f_e IN (9, 10)");
    // Рахимжанова missed the exam (н/я): a debtor, so she is on the FX sheet too
    const std::string student = "Рахимжанова Мадина Талгатовна";
    struct Case {
        const char* sheetForm;
        const char* field;
        const char* typed;
        const char* grade;  // after the save; 8 is н/я
    };
    openSheet();
    // the sheet form chosen again: its rows read afresh
    auto reload = [&](const char* sheetForm) {
        pickText(form->DBLookupComboBox3, "Только Просмотр");
        pickText(form->DBLookupComboBox3, QString::fromUtf8(sheetForm));
    };
    for (const Case& c :
         {Case{"Ведомость FX", "m12", "7", "8"}, Case{"Ведомость", "m2", "1", "11"}}) {
        SCOPED_TRACE(c.sheetForm);
        reload(c.sheetForm);
        ASSERT_TRUE(sheet().locate("student", db::Value(student)));
        const std::int64_t id = sheet().field("id_mark_mag").asInteger();
        dm.ADO_ZOL.execute("UPDATE mark_mag SET id_estimation = 8 WHERE id_mark_mag = " +
                           std::to_string(id));
        reload(c.sheetForm);
        ASSERT_TRUE(sheet().locate("student", db::Value(student)));
        ASSERT_EQ(sheet().field("id_estimation").asString(), "8");
        ASSERT_TRUE(type(c.field, c.typed)) << log.texts().join('|').toStdString();
        const std::string ball1 = sheet().field("ball1").asString();
        form->SpeedButton2->click();
        EXPECT_NO_MESSAGE(log);
        const auto row = readBack(markRow(id, "id_estimation, ball, id_f_est"));
        EXPECT_EQ(row[0], c.grade);
        EXPECT_EQ(row[1], ball1);
        EXPECT_EQ(row[2], c.sheetForm == std::string("Ведомость") ? "1" : "9");
    }
}

// The history of one row through two saves, signed in as a login with an apostrophe from
// a computer with one in its name: an empty value on either side reads NULL, and a text
// with an apostrophe is stored as it was.
TEST_F(SaveRules, HistoryOfEmptyValuesAndApostrophesThroughTheWindow) {
    execute("UPDATE QOR_Login SET login = 'a.o''ivanova' WHERE login = 'a.ivanova'");
    signInLogin = QStringLiteral("a.o'ivanova");
    createForm();
    dm.ComputerName = "KAF'IS-3";
    openSheet();
    // as the teacher: the server takes changes of mark rows from their teachers only
    dm.ADO_ZOL.execute(
        "UPDATE mark_mag SET p35 = 'O''Neil 1-1' WHERE id_student = 8 AND id_f_est = 1 AND "
        "id_discipline = 1");
    pickText(form->DBLookupComboBox3, "Только Просмотр");
    pickText(form->DBLookupComboBox3, "Ведомость");
    ASSERT_TRUE(sheet().locate("student", db::Value(std::string(kKusainov))));
    const std::int64_t id = sheet().field("id_mark_mag").asInteger();
    ASSERT_TRUE(sheet().field("dop").isNull());
    markHistoryStart();

    ASSERT_TRUE(type("dop", "3"));
    form->SpeedButton2->click();
    EXPECT_NO_MESSAGE(log);
    QStringList h = historyOf(id);
    EXPECT_TRUE(
        h.contains("Поле \"p35\" изменило значение \"O'Neil 1-1\" на \"1-1-1-1\". | a.o'ivanova"))
        << h.join('\n').toStdString();
    EXPECT_TRUE(h.contains("Поле \"dop\" изменило значение \"NULL\" на \"3\". | a.o'ivanova"))
        << h.join('\n').toStdString();
    EXPECT_EQ(
        readOne("SELECT DISTINCT comp FROM QOR_LOG WHERE id_qor_log > " + std::to_string(lastLog)),
        "KAF'IS-3\\" + ui::AddressWatcher::currentAddress().toStdString());

    // the extra point taken back: the cell is emptied through the record
    markHistoryStart();
    sheet().edit();
    sheet().field("dop").setValue(db::Value());
    form->SpeedButton2->click();
    EXPECT_NO_MESSAGE(log);
    h = historyOf(id);
    EXPECT_TRUE(h.contains("Поле \"dop\" изменило значение \"3\" на \"NULL\". | a.o'ivanova"))
        << h.join('\n').toStdString();
    EXPECT_EQ(readOne(markRow(id, "COALESCE(CAST(dop AS varchar(10)), 'NULL'), p35")), "NULL");
}

const QString kAskTheAdministrator = QStringLiteral(
    "\nНажмите кнопку \"отмена новой записи\" или клавишу [Esc]!\n"
    "Обратитесь к вашему администратору\"!");

// A row that cannot be put into edit state (the sheet's rows made read-only here; the
// grid then offers no cell for typing): one warning, and the edit goes no further.
TEST_F(SaveRules, ARowThatCannotBeEditedIsReportedOnce) {
    openSheet();
    ASSERT_TRUE(sheet().locate("student", db::Value(std::string(kKusainov))));
    const db::Value m3 = sheet().field("m3").value();
    sheet().setReadOnly(true);
    EXPECT_FALSE(type("m3", "5"));
    EXPECT_NO_MESSAGE(log);
    EXPECT_THROW(sheet().edit(), db::Abort);
    ASSERT_EQ(log.messages.size(), 1) << log.texts().join('|').toStdString();
    const ui::Message m = log.messages[0];
    EXPECT_EQ(m.caption, "Warning!");
    EXPECT_EQ(m.icon, QMessageBox::Warning);
    EXPECT_EQ(m.buttons, QMessageBox::Ok);
    EXPECT_EQ(m.text,
              "Вы пытаетесь изменить строку, но у вас нет на это прав." + kAskTheAdministrator);
    EXPECT_EQ(sheet().state(), db::DatasetState::Browse);
    EXPECT_TRUE(sheet().field("m3").value() == m3);
    sheet().setReadOnly(false);
}

// A row the server refuses to delete (closed by the dean's office) stays, with no history
// row; the sheet moves on to the next row and the teacher is told in an error box.
TEST_F(SaveRules, ARefusedDeleteMovesToTheNextRow) {
    openSheet();
    ASSERT_TRUE(sheet().locate("id_student", db::Value(std::int64_t{20})));
    const int at = sheet().recNo();
    const std::int64_t id = sheet().field("id_mark_mag").asInteger();
    sheet().next();
    const std::string next = sheet().field("student").asString();
    sheet().prior();
    const int rows = sheet().recordCount();
    markHistoryStart();
    EXPECT_THROW(sheet().deleteRecord(), db::Abort);
    ASSERT_EQ(log.messages.size(), 1) << log.texts().join('|').toStdString();
    const ui::Message m = log.messages[0];
    EXPECT_EQ(m.caption, "Error");
    EXPECT_EQ(m.icon, QMessageBox::Critical);
    EXPECT_EQ(m.buttons, QMessageBox::Ok);
    EXPECT_EQ(m.text,
              "Вы пытаетесь удалить строку, но у вас нет на это прав." + kAskTheAdministrator);
    EXPECT_EQ(sheet().recNo(), at + 1);
    EXPECT_EQ(sheet().field("student").asString(), next);
    EXPECT_EQ(sheet().recordCount(), rows);
    EXPECT_EQ(readOne("SELECT COUNT(*) FROM mark_mag WHERE id_mark_mag = " + std::to_string(id)),
              "1");
    EXPECT_TRUE(historyOf(id).isEmpty());
}

}  // namespace
}  // namespace sheettest
