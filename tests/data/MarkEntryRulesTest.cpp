// The check of a typed mark, run by the data module's rules on a row of a table of the
// test's own, with no window: what it tells, whether it refuses, the text it leaves and
// whether it stamps the day; and the formula's value worked out once per typed mark.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "RulesFixture.h"
#include "data/ComputedFields.h"
#include "data/MarkEntryRules.h"
#include "data/MinimumShare.h"
#include "db/Error.h"
#include "formula/TParser.h"
#include "tests/support/ThrowMessage.h"

namespace {

// A rule whose rows limit m1 and m2 to 30, m3 to 40 and dop to 20, and whose fifth row totals them
// as M1+M2+M3+DOP. Its bands put удов from 50, зачет from 60 and ат from 70, each up to 101.
constexpr int kRule = 9101;
constexpr int kNoTotal = 9102;  // the same control points, no total's row

// Rows as the mark sheet holds them for the check: rights, marks, admission, the
// assessment kind, the student's name and the day of passing; the computed fields
// filled by the data module's own calculation.
class MarkEntryRulesDemo : public rulestest::RulesDemo {
  protected:
    void SetUp() override {
        RulesDemo::SetUp();
        std::string marks;
        // Fourteen float columns, m1 to m12, dop and dop2, go onto the table, so every mark column
        // the rule or the check may read exists on the row.
        for (const char* m : {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11",
                              "m12", "dop", "dop2"})
            marks += std::string(", ") + m + " FLOAT";
        conn.execute(
            "CREATE TABLE entry_rows (id INT PRIMARY KEY, CanEdit INT, primech VARCHAR(50), "
            "id_examination INT, student VARCHAR(70), p36 DATETIME, id_estimation INT" +
            marks + ")");
        // Both rules get the same four limited columns. Only kRule gets the total's row, so
        // kNoTotal differs from it in that row alone.
        for (int rule : {kRule, kNoTotal}) {
            addRuleRow(rule, 1, "m1", "", 30);
            addRuleRow(rule, 2, "m2", "", 30);
            addRuleRow(rule, 3, "m3", "", 40);
            addRuleRow(rule, 4, "dop", "", 20);
        }
        addRuleRow(kRule, 5, "ball1", "M1+M2+M3+DOP");
        for (auto [id, lower] : {std::pair{ids.GradeSatisfactoryId, 50.0},
                                 {ids.GradeCreditId, 60.0},
                                 {ids.GradeAttestedId, 70.0}})
            addBand(kRule, id, lower, 101);
        loadBands(kRule, bands);
        // A failed assertion inside loadBands ends only that helper. The set-up checks for a fatal
        // failure itself and stops before wiring datasets over bands that never loaded.
        if (HasFatalFailure()) return;

        for (db::Dataset* ds : {&rules, &sheet, &scratch, &defaults}) ds->setConnection(&conn);
        // The check reads the defaults rows 28 and 29. The tests set row 29 through setDefault: 1
        // turns the cap of 100 on and 0 turns it off, as the cases show.
        defaults.setSql(
            " SELECT [id_vuz_defaults],[id_field] FROM [QOR].[dbo].[VuzDefaults] WHERE "
            "id_vuz_defaults IN (28,29)");
        sheet.setSql("SELECT * FROM entry_rows ORDER BY id");
        sheet.setUpdateTable("entry_rows");
        sheet.setKeyField("id");
        // ball1 and ball_name are not columns of entry_rows. onCalcFields fills them on each
        // calculation by handing the sheet to ComputedFields, together with the rule rows, bands
        // and grade ids.
        sheet.addCalculatedField("ball1", db::Type::Float);
        sheet.addCalculatedField("ball_name", db::Type::Text, 10);
        sheet.onCalcFields = [this](db::Dataset& ds) {
            computed.calculate(ds, {parser, rules, bands, ids, data::AssessmentClass::Graded});
        };
    }

    // By default a row is admitted (primech "д") and holds 20, 20 and 0, a total of 40, below
    // every band. An empty primech makes the row not admitted.
    struct Row {
        int canEdit = 1;
        const char* primech = "д";
        std::int64_t kind = 1;  // Экзамен (typeExamZach 0)
        double m1 = 20, m2 = 20, m3 = 0;
    };
    // One row, opened for editing under the rule given.
    void openRow(const Row& r, int rule = kRule) {
        // The table holds one row at a time. Each open starts from a fresh row with id 1, a fixed
        // day in p36 to compare stamps against, and no grade in id_estimation.
        conn.execute("DELETE FROM entry_rows");
        conn.execute(
            "INSERT INTO entry_rows (id, CanEdit, primech, id_examination, student, p36, "
            "id_estimation, m1, m2, m3) VALUES (1, " +
            std::to_string(r.canEdit) + ", '" + r.primech + "', " + std::to_string(r.kind) +
            ", 'Ким Виктория Олеговна', '2026-01-10 10:00:00', NULL, " +
            db::toText(db::Value(r.m1)) + ", " + db::toText(db::Value(r.m2)) + ", " +
            db::toText(db::Value(r.m3)) + ")");
        openRule(rules, rule);
        // Closing before opening makes the sheet read the row just inserted. edit then puts it in
        // the state in which a typed mark is checked.
        sheet.close();
        sheet.open();
        sheet.edit();
    }
    void setDefault(int id, int value) {
        conn.execute("UPDATE VuzDefaults SET id_field = " + std::to_string(value) +
                     " WHERE id_vuz_defaults = " + std::to_string(id));
    }
    // strict is passed through unchanged. The cases set it to 1 to refuse any mark on a row
    // without admission.
    data::MarkEntryRules::Sources sources(int strict = 0) {
        return {sheet, rules, scratch, defaults, bands, parser, computed, strict};
    }
    // The check of `text` typed into `field`; what it told, in order.
    std::vector<std::string> typeMark(const std::string& field, std::string& text, bool& refused,
                                      int strict = 0) {
        std::vector<std::string> told;
        // The caption "К " plus the field is the name the limit message quotes. text goes by
        // reference and is read back by the tests afterwards. The result is whether the mark was
        // refused.
        refused = checker.check(sources(strict), field, "К " + field, text,
                                [&told](const std::string& t) { told.push_back(t); });
        return told;
    }

    db::Dataset rules, sheet, scratch, defaults;
    formula::TParser parser;
    data::GradeBands bands;
    data::ComputedFields computed;
    data::MarkEntryRules checker;
};

TEST_F(MarkEntryRulesDemo, EveryStepTellsAndRefusesInItsOrder) {
    const std::string rights = "Вы не имеете право менять оценку!";
    const std::string admission =
        "Вы не имеете право ставить положительную оценку студенту \"Ким Виктория Олеговна\", "
        "так как у него нет допуска.";
    const std::string cap = "Cумма баллов не должна превышать 100 !!!";
    auto limits = [](const char* field, int max) {
        return std::string("Оценка в \"К ") + field + "\" должна быть в пределах от 0 до " +
               std::to_string(max);
    };
    struct Case {
        const char* what;
        Row row;
        int rule;
        int strict;
        int row29;
        const char* field;
        const char* typed;
        std::vector<std::string> told;
        bool refused;
        bool stamped;
        const char* textAfter;
    };
    // The full row holds 30, 30 and 40, exactly 100 before dop. creditKind and attestationKind are
    // not admitted and differ from notAdmitted only in id_examination, 2 and 7.
    const Row admitted{}, noRights{0}, notAdmitted{1, ""}, creditKind{1, "", 2},
        attestationKind{1, "", 7}, full{1, "д", 1, 30, 30, 40};
    // Admission cases run on the 20 + 20 row. Typing 9 into m3 makes 49, under удов's 50, and
    // passes; 10 makes 50 and is refused. Under the credit kind 19 makes 59 and 20 reaches зачет's
    // 60; under the attestation kind 30 reaches ат's 70. On the full row, 1 in dop makes 101 and
    // trips the cap. 41 in m3 breaks its limit of 40 and also makes 101, so both messages come,
    // the limit first.
    const Case cases[] = {
        {"no rights: nothing else runs",
         noRights,
         kRule,
         0,
         1,
         "m3",
         "10",
         {rights},
         true,
         false,
         "10"},
        {"an empty entry is no whole number either: refused, not stamped",
         admitted,
         kRule,
         0,
         1,
         "m3",
         "",
         {"Пустое значение — не целое число. Введите целое число баллов."},
         true,
         false,
         ""},
        {"the upper bound is allowed", admitted, kRule, 0, 1, "m1", "30", {}, false, true, "30"},
        {"above the bound: refused, yet stamped",
         admitted,
         kRule,
         0,
         1,
         "m1",
         "31",
         {limits("m1", 30)},
         true,
         true,
         "31"},
        {"below the bound",
         admitted,
         kRule,
         0,
         1,
         "m3",
         "-1",
         {limits("m3", 40)},
         true,
         true,
         "-1"},
        {"a column without a rule row has no limits",
         admitted,
         kRule,
         0,
         0,
         "m4",
         "500",
         {},
         false,
         true,
         "500"},
        {"not admitted below удов", notAdmitted, kRule, 0, 1, "m3", "9", {}, false, true, "9"},
        {"not admitted reaching удов",
         notAdmitted,
         kRule,
         0,
         1,
         "m3",
         "10",
         {admission},
         true,
         false,
         "10"},
        {"credit kind: зачет's bound decides",
         creditKind,
         kRule,
         0,
         1,
         "m3",
         "19",
         {},
         false,
         true,
         "19"},
        {"credit kind reaching зачет",
         creditKind,
         kRule,
         0,
         1,
         "m3",
         "20",
         {admission},
         true,
         false,
         "20"},
        {"attestation kind reaching ат",
         attestationKind,
         kRule,
         0,
         1,
         "m3",
         "30",
         {admission},
         true,
         false,
         "30"},
        {"strict: nothing at all without admission",
         notAdmitted,
         kRule,
         1,
         1,
         "m3",
         "0",
         {admission},
         true,
         false,
         "0"},
        {"strict does not touch the admitted",
         admitted,
         kRule,
         1,
         1,
         "m3",
         "10",
         {},
         false,
         true,
         "10"},
        {"a total of exactly 100 passes the cap",
         full,
         kRule,
         0,
         1,
         "m3",
         "40",
         {},
         false,
         true,
         "40"},
        {"above 100 under row 29", full, kRule, 0, 1, "dop", "1", {cap}, true, true, "1"},
        {"no cap when row 29 is 0", full, kRule, 0, 0, "dop", "20", {}, false, true, "20"},
        {"limits and cap both told, in order",
         full,
         kRule,
         0,
         1,
         "m3",
         "41",
         {limits("m3", 40), cap},
         true,
         true,
         "41"},
        {"a rule without its total",
         admitted,
         kNoTotal,
         0,
         1,
         "m3",
         "10",
         {"Ошибка правила оценок!"},
         true,
         true,
         "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets row 29 itself, so no setting carries over from the case before.
        setDefault(29, c.row29);
        openRow(c.row, c.rule);
        // p36 is the day the check stamps. Comparing it with this value, taken from the fixed
        // insert, tells whether the case stamped.
        const db::Value dayBefore = sheet.field("p36").value();
        const db::Value markBefore = sheet.field(c.field).value();
        std::string text = c.typed;
        bool refused = false;
        EXPECT_EQ(typeMark(c.field, text, refused, c.strict), c.told);
        EXPECT_EQ(refused, c.refused);
        // In every case, refused ones included, the text comes back exactly as typed.
        EXPECT_EQ(text, c.textAfter);
        EXPECT_EQ(!(sheet.field("p36").value() == dayBefore), c.stamped);
        // the check never writes the mark itself
        EXPECT_TRUE(sheet.field(c.field).value() == markBefore);
        // Cancelling drops the stamp and any other change and takes the sheet out of edit before
        // the next openRow.
        sheet.cancel();
    }
}

// Whatever is not a whole number is refused with one message naming what was typed, and
// the check goes no further: nothing stamped.
TEST_F(MarkEntryRulesDemo, TextThatIsNotAWholeNumberIsRefusedWithTheConversionMessage) {
    openRow({});
    const db::Value dayBefore = sheet.field("p36").value();
    // Each of these holds a character that is no digit, or a sign with no digits, so none reads as
    // a whole number. The message quotes the text as typed.
    for (const char* typed : {"12.5", "abc", "1 2", "12,5", "-"}) {
        SCOPED_TRACE(typed);
        std::string text = typed;
        bool refused = false;
        EXPECT_EQ(typeMark("m3", text, refused),
                  std::vector<std::string>{std::string("\"") + typed +
                                           "\" — не целое число. Введите целое число баллов."});
        EXPECT_TRUE(refused);
    }
    // Blank and all-space text get their own message, which quotes nothing. The final check shows
    // none of the seven refusals stamped the day.
    for (const char* blank : {"", "  "}) {
        std::string text = blank;
        bool refused = false;
        EXPECT_EQ(typeMark("m3", text, refused),
                  std::vector<std::string>{
                      "Пустое значение — не целое число. Введите целое число баллов."});
        EXPECT_TRUE(refused);
    }
    EXPECT_TRUE(sheet.field("p36").value() == dayBefore);
}

// A rule without its total's row goes on with the total's formula of the check before:
// its value decides the cap.
TEST_F(MarkEntryRulesDemo, WithoutATotalRowThePreviousFormulaStillCounts) {
    setDefault(29, 1);
    // Under kRule, 30 + 30 and a typed 40 total 100, which passes. This first check is what leaves
    // the total's formula behind.
    openRow({1, "д", 1, 30, 30});
    std::string text = "40";
    bool refused = false;
    EXPECT_TRUE(typeMark("m3", text, refused).empty());
    sheet.cancel();
    // Under kNoTotal the rule has no total's row, so the check reports a rule error. It still sums
    // with the formula kept from the first check: 30 + 30 + 40 + 1 = 101, over the cap.
    openRow({1, "д", 1, 30, 30}, kNoTotal);
    text = "40";
    // 30 + 30 + 40 + 1 by the formula kept from the check before
    sheet.field("dop").setValue(db::Value(1.0));
    EXPECT_EQ(typeMark("m3", text, refused),
              (std::vector<std::string>{"Ошибка правила оценок!",
                                        "Cумма баллов не должна превышать 100 !!!"}));
    EXPECT_TRUE(refused);
}

// The check works the typed mark's total out; the row's own calculation after the mark
// is written, and the save's batch of stamps, find it and work nothing out again.
TEST_F(MarkEntryRulesDemo, ATypedMarkWorksTheFormulaOutOnce) {
    setDefault(29, 1);
    openRow({});
    // evaluations counts how often the formula was worked out. The rest of the test compares
    // against the count taken here.
    const std::uint64_t before = computed.results().evaluations();
    std::string text = "17";
    bool refused = true;
    ASSERT_TRUE(typeMark("m3", text, refused).empty());
    ASSERT_FALSE(refused);
    EXPECT_EQ(computed.results().evaluations(), before + 1);
    // The check worked out 20 + 20 + 17 but wrote no mark, so the row's total still stands at 20 +
    // 20 + 0 = 40.
    EXPECT_EQ(sheet.field("ball1").asDouble(), 40);  // the stamp kept the row's total

    // Writing the typed 17 recalculates the row, and ball1 becomes 20 + 20 + 17 = 57 from the
    // result the check kept, with no second evaluation.
    sheet.field("m3").setValue(db::Value(17.0));
    EXPECT_EQ(sheet.field("ball1").asDouble(), 57);
    const std::string shown = sheet.field("ball_name").asString();
    ASSERT_NE(shown, "удов(хор)");
    {
        // Inside the batch, changes to student and id_estimation leave the calculated fields as
        // they were when the batch began. finish works them out once. ball_name then reads
        // удов(хор), since 57 lies in удов's band from 50 and хор is the grade just set. The
        // evaluation count is still unchanged.
        data::ComputedFields::Batch batch(computed, sheet);
        sheet.field("student").setValue(db::Value(std::string("Ким В. О.")));
        sheet.field("id_estimation").setValue(db::Value(ids.GradeGoodId));
        EXPECT_EQ(sheet.field("ball_name").asString(), shown);  // held as the batch began
        batch.finish();
    }
    EXPECT_EQ(sheet.field("ball_name").asString(), "удов(хор)");
    EXPECT_EQ(sheet.field("ball1").asDouble(), 57);
    EXPECT_EQ(computed.results().evaluations(), before + 1);

    // other marks are worked out afresh
    sheet.field("m2").setValue(db::Value(10.0));
    EXPECT_EQ(sheet.field("ball1").asDouble(), 47);
    EXPECT_EQ(computed.results().evaluations(), before + 2);
}

TEST(MinimumShare, SixtyOnePercentOfTheWholeMaximumAndNeverDop) {
    struct Case {
        double max, mark;
        bool below;
    };
    // 61 % of 20 is 12.2; a maximum of 20.5 is read as 20 (halves to even), 21.5 as 22
    for (const Case& c : {Case{20, 12, true}, Case{20, 12.2, false}, Case{20, 13, false},
                          Case{20.5, 12.2, false}, Case{21.5, 13.4, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.max) + " / " + std::to_string(c.mark));
        // The mark is below when it falls under 61 % of the maximum rounded to a whole number. For
        // example, 21.5 rounds to 22, whose share of 13.42 leaves 13.4 below; with a maximum of 0
        // nothing is below.
        EXPECT_EQ(data::belowMinimumShare(c.max, c.mark), c.below);
    }
    // Any m column counts in either letter case, and so does dop2. dop itself, the total ball1 and
    // an empty name do not.
    for (const char* pole : {"m1", "M12", "dop2"}) EXPECT_TRUE(data::countsForMinimumShare(pole));
    for (const char* pole : {"", "dop", "DOP", "ball1", "Ball1"})
        EXPECT_FALSE(data::countsForMinimumShare(pole)) << pole;
}

}  // namespace
