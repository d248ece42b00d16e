// The history of a mark row in its own window: what three saves by two logins left,
// newest first, one field at a time; and a server whose history cannot be read.
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "sheet/MarkHistoryWindow.h"
#include "sheet/MarkTools.h"
#include "tests/sheet/SavingFixture.h"

namespace sheettest {
namespace {

constexpr const char* kKusainov = "Кусаинов Алихан Ерболович";

TEST(MarkHistoryStatement, OneRowsHistoryNewestFirst) {
    EXPECT_EQ(sheet::MarkHistoryWindow::statement(42),
              "SELECT u_date, QOR_User, comp, descr FROM QOR_LOG WHERE [table] = 'mark_mag' "
              "AND row_id = 42 ORDER BY u_date DESC, id_qor_log DESC");
    EXPECT_EQ(sheet::MarkHistoryWindow::fieldOf("Поле \"m2\" изменило значение \"1\" на \"2\"."),
              "m2");
    EXPECT_EQ(sheet::MarkHistoryWindow::fieldOf("Запись с уникальным номером - '9' была удалена"),
              "");
}

class History : public Saving {
  protected:
    void save(const char* field, const char* value) {
        ASSERT_TRUE(sheet().locate("student", db::Value(std::string(kKusainov))));
        ASSERT_TRUE(type(field, value));
        form->SpeedButton2->click();
        ASSERT_NO_MESSAGE(log);
    }
    std::vector<QStringList> shownRows(const sheet::MarkHistoryWindow& w) {
        std::vector<QStringList> rows;
        for (int r = 0; r < w.Rows->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < w.Rows->columnCount(); ++c) row << w.Rows->item(r, c)->text();
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(History, ThreeSavesByTwoLoginsNewestFirstAndOneFieldAtATime) {
    openSheet();
    save("m2", "15");
    save("m3", "20");
    // the same teacher under a second login, on this computer again
    execute("UPDATE QOR_Login SET login = 'a.o''ivanova' WHERE login = 'a.ivanova'");
    signInLogin = QStringLiteral("a.o'ivanova");
    createForm();
    openSheet();
    save("m2", "16");
    const std::int64_t id = sheet().field("id_mark_mag").asInteger();

    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->KXDBGridEh1->setFocus();
    QTest::keyClick(form->KXDBGridEh1, Qt::Key_H, Qt::ControlModifier);
    auto* w = form->findChild<sheet::MarkHistoryWindow*>();
    ASSERT_NE(w, nullptr) << "Ctrl+H opened no window";
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(form->KXDBGridEh1->actions().contains(form->Tools->HistoryAction));
    ASSERT_TRUE(w->readable()) << w->problem().toStdString();

    // what the server holds for the row, in the order it was written
    auto engine = server::Engine::open(database.toStdString(), server::qor::demo::bootLogin,
                                       server::qor::demo::bootPassword);
    const auto stored = engine->execute(
        "SELECT QOR_User, descr, CONVERT(varchar(30), u_date, 121) FROM QOR_LOG WHERE row_id = " +
        std::to_string(id) + " AND [table] = 'mark_mag' ORDER BY id_qor_log");
    const auto& all = stored.resultSets.at(0).rows;
    ASSERT_EQ(w->entries().size(), all.size());
    ASSERT_GE(all.size(), 10u);  // the demo's two entries and at least four per save

    const std::vector<QStringList> rows = shownRows(*w);
    ASSERT_EQ(rows.size(), all.size());
    // newest first: the last save leads, by the second login, and the times never rise
    EXPECT_EQ(rows[0][1], "a.o'ivanova");
    QDateTime previous;
    for (const QStringList& r : rows) {
        const QDateTime when = QDateTime::fromString(r[0], QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        ASSERT_TRUE(when.isValid()) << r[0].toStdString();
        if (previous.isValid()) {
            EXPECT_LE(when, previous) << r[3].toStdString();
        }
        previous = when;
    }
    // every sentence the server holds is shown once, with its login and workstation
    QStringList shownSentences, storedSentences;
    for (const QStringList& r : rows) shownSentences << r[1] + " | " + r[3];
    for (const auto& r : all)
        storedSentences << QString::fromStdString(db::toText(r[0]) + " | " + db::toText(r[1]));
    shownSentences.sort();
    storedSentences.sort();
    EXPECT_EQ(shownSentences, storedSentences);
    EXPECT_TRUE(rows[0][2].startsWith(QString::fromStdString(dm.ComputerName) + "\\"));

    // one field: the marks of РК 2, the two saves of it first and the demo's entry after
    const int m2 = w->FieldFilter->findData(QStringLiteral("m2"));
    ASSERT_GE(m2, 0);
    EXPECT_EQ(w->FieldFilter->itemText(m2), "РК 2 (m2)");
    w->FieldFilter->setCurrentIndex(m2);
    const std::vector<QStringList> onlyM2 = shownRows(*w);
    std::vector<QString> expected;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const QString s = QString::fromStdString(db::toText((*it)[1]));
        if (s.startsWith("Поле \"m2\"")) expected.push_back(s);
    }
    ASSERT_EQ(onlyM2.size(), expected.size());
    ASSERT_GE(onlyM2.size(), 3u);
    EXPECT_EQ(onlyM2[0][3], "Поле \"m2\" изменило значение \"15\" на \"16\".");
    EXPECT_EQ(onlyM2[0][1], "a.o'ivanova");
    EXPECT_EQ(onlyM2[1][3], "Поле \"m2\" изменило значение \"25\" на \"15\".");
    EXPECT_EQ(onlyM2[1][1], "a.ivanova");
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(onlyM2[i][3], expected[i]);
    // read-only: nothing in it can be edited
    EXPECT_EQ(w->Rows->editTriggers(), QAbstractItemView::NoEditTriggers);
    w->FieldFilter->setCurrentIndex(0);
    EXPECT_EQ(shownRows(*w).size(), all.size());
}

TEST_F(History, AServerWithoutTheHistoryTableSaysSoInTheWindow) {
    openSheet();
    ASSERT_TRUE(sheet().locate("student", db::Value(std::string(kKusainov))));
    execute("DROP TABLE QOR_LOG");
    sheet::MarkHistoryWindow* w = form->Tools->openHistory();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->readable());
    EXPECT_TRUE(w->Notice->text().startsWith("История изменений на этом сервере недоступна: "))
        << w->Notice->text().toStdString();
    EXPECT_TRUE(w->Notice->text().contains("QOR_LOG")) << w->Notice->text().toStdString();
    EXPECT_EQ(w->Rows->rowCount(), 0);
    EXPECT_FALSE(w->FieldFilter->isEnabled());
    EXPECT_NO_MESSAGE(log);
}

}  // namespace
}  // namespace sheettest
