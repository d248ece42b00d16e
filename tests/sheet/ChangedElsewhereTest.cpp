// A row that another workstation changed or held while the teacher was typing: its own
// message in Russian, naming the student and keeping what was typed; the teacher may read
// the row again or go on editing it.
#include <QToolButton>

#include "tests/sheet/SavingFixture.h"
#include "tests/support/RefusingBackend.h"

namespace sheettest {
namespace {

using ChangedElsewhere = Saving;

const std::string kKusainov = "Кусаинов Алихан Ерболович";

// The save used to claim the teacher had no rights on a column they had not touched and
// then showed the server's English text, with the grid keeping the stale values.
TEST_F(ChangedElsewhere, ARowChangedMeanwhileIsToldAndMayBeReadAgain) {
    openSheet();
    ASSERT_TRUE(sheet().locate("student", db::Value(kKusainov)));
    const std::int64_t id = sheet().field("id_mark_mag").asInteger();
    ASSERT_EQ(shown("m2"), "25");
    const QString title =
        form->KXDBGridEh1->columnByField(QStringLiteral("m2"))->title().simplified();
    // the same teacher gives 27 on another workstation meanwhile
    dm.ADO_ZOL.execute("UPDATE mark_mag SET m2 = 27 WHERE id_mark_mag = " + std::to_string(id));
    markHistoryStart();
    ASSERT_TRUE(type("m2", "20"));
    const QString told = QString::fromStdString(
        "Строку студента \"" + kKusainov +
        "\" изменили на другом рабочем месте после того, как вы открыли ведомость, поэтому "
        "ваши изменения не сохранены.\n\nВы ввели: " +
        title.toStdString() +
        ": 20.\n\nЗагрузить строку заново с сервера?\n«Да» — показать значения, сохранённые на "
        "сервере (введённое вами пропадёт).\n«Нет» — продолжить правку строки.");

    struct Answer {
        QMessageBox::StandardButton button;
        const char* shownAfter;
        db::DatasetState state;
    };
    for (const Answer a : {Answer{QMessageBox::No, "20", db::DatasetState::Edit},
                           Answer{QMessageBox::Yes, "27", db::DatasetState::Browse}}) {
        SCOPED_TRACE(a.shownAfter);
        testsupport::MessageLog answers(a.button);
        form->SpeedButton2->click();
        ASSERT_EQ(answers.texts(), QStringList{told});
        EXPECT_EQ(answers.messages[0].caption, "Уведомление");
        EXPECT_EQ(answers.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(sheet().state(), a.state);
        EXPECT_EQ(sheet().field("student").asString(), kKusainov);
        EXPECT_EQ(shown("m2"), a.shownAfter);
        EXPECT_EQ(form->SpeedButton2->isEnabled(), a.state == db::DatasetState::Edit);
        EXPECT_EQ(readOne("SELECT CAST(m2 AS int) FROM mark_mag WHERE id_mark_mag = " +
                          std::to_string(id)),
                  "27");
        EXPECT_TRUE(historyOf(id).isEmpty());
    }
}

// A row another workstation holds longer than the server waits for it: a message in
// Russian, the typed values kept, and the next save takes them.
TEST_F(ChangedElsewhere, ARowLockedElsewhereKeepsWhatWasTyped) {
    openSheet();
    ASSERT_TRUE(sheet().locate("student", db::Value(kKusainov)));
    const std::int64_t id = sheet().field("id_mark_mag").asInteger();
    testsupport::RefusingBackend& backend = testsupport::RefusingBackend::install(dm.ADO_ZOL, 0);
    ASSERT_TRUE(type("m2", "20"));
    // the transaction begins, then the row's update waits in vain
    backend.refuseWith(2, db::Error("Lock request time out period exceeded.", 1222, "HYT00"));
    form->SpeedButton2->click();
    ASSERT_EQ(log.messages.size(), 1) << log.texts().join('|').toStdString();
    EXPECT_EQ(log.messages[0].text,
              QString::fromStdString(
                  "Строку студента \"" + kKusainov +
                  "\" сейчас изменяют на другом рабочем месте, и сервер не дождался, пока она "
                  "освободится.\n\nВведённые значения остались в строке: сохраните её ещё "
                  "раз немного позже."));
    EXPECT_EQ(log.messages[0].caption, "Уведомление");
    EXPECT_EQ(log.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(sheet().state(), db::DatasetState::Edit);
    EXPECT_EQ(shown("m2"), "20");
    backend.refuse(0);
    log.messages.clear();
    form->SpeedButton2->click();
    EXPECT_NO_MESSAGE(log);
    EXPECT_EQ(
        readOne("SELECT CAST(m2 AS int) FROM mark_mag WHERE id_mark_mag = " + std::to_string(id)),
        "20");
}

}  // namespace
}  // namespace sheettest
