// What follows a refused entry in the main window: the cell's editor is open again with
// the refused text selected, an empty entry is refused like any other that is no whole
// number, and a row whose data nothing changed is never sent to the server.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "tests/sheet/SavingFixture.h"

namespace sheettest {
namespace {

class RefusedEntry : public Saving {
  protected:
    // The open editor of the mark grid; null when none is open.
    QLineEdit* editor() const {
        QWidget* viewport = form->KXDBGridEh1->viewport();
        for (QLineEdit* e : viewport->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Lets the events that follow a message run (the editor opens again after them).
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    std::string markRow(std::int64_t id, const std::string& columns) {
        return readOne("SELECT " + columns +
                       " FROM mark_mag WHERE id_mark_mag = " + std::to_string(id));
    }
};

// Each refusal box used to leave the keyboard nowhere: the corrected mark typed next was
// lost until the cell was clicked.
TEST_F(RefusedEntry, AfterARefusalTheCellsEditorIsOpenAgainWithTheTypedTextSelected) {
    form->setWindowState(Qt::WindowNoState);
    form->resize(1280, 800);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    openSheet();
    ASSERT_TRUE(dm.ADOQ_est_config.locate("pole_mark_mag", db::Value(std::string("m2"))));
    const std::int64_t max = dm.ADOQ_est_config.field("max").asInteger();
    const QString title = form->KXDBGridEh1->columnByField(QStringLiteral("m2"))->title();
    ASSERT_TRUE(sheet().locate("student", db::Value(std::string("Кусаинов Алихан Ерболович"))));
    ui::DataGrid* grid = form->KXDBGridEh1;
    const QModelIndex cell = grid->model()->index(sheet().currentRow(), columnOf("m2"));
    const struct {
        QString typed;
        QString told;
    } cases[] = {
        {QString::number(max + 1),
         QStringLiteral("Оценка в \"%1\" должна быть в пределах от 0 до %2").arg(title).arg(max)},
        {"12.5", "\"12.5\" — не целое число. Введите целое число баллов."},
        {"", "Пустое значение — не целое число. Введите целое число баллов."},
    };
    int correction = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // the teacher goes to the cell and opens its editor
        grid->setCurrentIndex(cell);
        if (!editor()) QTest::keyClick(grid, Qt::Key_F2);
        QLineEdit* e = editor();
        ASSERT_TRUE(e);
        e->selectAll();
        if (c.typed.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, c.typed);
        log.messages.clear();
        QTest::keyClick(e, Qt::Key_Return);
        settle();
        ASSERT_EQ(log.texts(), QStringList{c.told});
        EXPECT_EQ(log.messages[0].caption, "Уведомление");
        e = editor();
        ASSERT_TRUE(e);
        EXPECT_EQ(grid->currentIndex(), cell);
        EXPECT_EQ(e->text(), c.typed);
        EXPECT_EQ(e->selectedText(), c.typed);
        EXPECT_TRUE(e->hasFocus());
        // the correction typed next replaces the refused text and is taken
        ++correction;
        log.messages.clear();
        QTest::keyClicks(e, QString::number(correction));
        QTest::keyClick(e, Qt::Key_Return);
        settle();
        EXPECT_NO_MESSAGE(log);
        EXPECT_EQ(sheet().field("m2").asDouble(), correction);
    }
    // a refused text left as it came back is dropped when the teacher moves on: no second
    // message, and the grid goes where it was sent
    grid->setCurrentIndex(cell);
    if (!editor()) QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_TRUE(editor());
    editor()->selectAll();
    QTest::keyClicks(editor(), QString::number(max + 1));
    log.messages.clear();
    QTest::keyClick(editor(), Qt::Key_Return);
    settle();
    ASSERT_EQ(log.messages.size(), 1);
    ASSERT_TRUE(editor());
    log.messages.clear();
    const QModelIndex below = grid->model()->index(cell.row() + 1, cell.column());
    grid->setCurrentIndex(below);
    settle();
    EXPECT_NO_MESSAGE(log);
    EXPECT_EQ(grid->currentIndex(), below);
    EXPECT_EQ(sheet().currentRow(), cell.row() + 1);
}

// A cleared mark used to be stored as 0: an empty entry is refused, and nothing of it
// reaches the server.
TEST_F(RefusedEntry, AnEmptyEntryIsRefusedAndNothingIsWritten) {
    openSheet();
    ASSERT_TRUE(sheet().locate("student", db::Value(std::string("Кусаинов Алихан Ерболович"))));
    const std::int64_t id = sheet().field("id_mark_mag").asInteger();
    ASSERT_EQ(shown("m2"), "25");
    markHistoryStart();
    EXPECT_FALSE(type("m2", ""));
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_EQ(log.messages[0].text,
              "Пустое значение — не целое число. Введите целое число баллов.");
    EXPECT_EQ(log.messages[0].caption, "Уведомление");
    EXPECT_EQ(log.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(shown("m2"), "25");
    log.messages.clear();
    form->SpeedButton2->click();
    EXPECT_NO_MESSAGE(log);
    EXPECT_EQ(markRow(id, "CAST(m2 AS int)"), "25");
    EXPECT_TRUE(historyOf(id).isEmpty());
}

// On a row the dean's office closed, a refused entry left the row in edit state, and
// every save or move then sent the row's stamps to the server, which refused them again
// and again. Nothing of the row changed, so nothing is sent: its edit just ends.
TEST_F(RefusedEntry, ARowWhoseDataWasNotChangedIsNeverWritten) {
    openSheet();
    ASSERT_TRUE(sheet().locate("id_student", db::Value(std::int64_t{20})));
    ASSERT_EQ(sheet().field("CanEdit").asInteger(), 0);
    const std::int64_t id = sheet().field("id_mark_mag").asInteger();
    const std::string stamped = markRow(id, "COALESCE(u_date, 'none')");
    markHistoryStart();
    ui::DataGrid* grid = form->KXDBGridEh1;
    for (const char* leave : {"save", "move"}) {
        SCOPED_TRACE(leave);
        log.messages.clear();
        EXPECT_FALSE(type("m3", "5"));
        EXPECT_EQ(log.texts(), QStringList{"Вы не имеете право менять оценку!"});
        log.messages.clear();
        if (leave == std::string("save")) {
            form->SpeedButton2->click();
        } else {
            const int row = sheet().currentRow();
            grid->setCurrentIndex(grid->model()->index(row + 1, columnOf("m3")));
            EXPECT_EQ(sheet().currentRow(), row + 1);
            grid->setCurrentIndex(grid->model()->index(row, columnOf("m3")));
        }
        EXPECT_NO_MESSAGE(log);
        EXPECT_EQ(sheet().state(), db::DatasetState::Browse);
        EXPECT_FALSE(form->SpeedButton2->isEnabled());
    }
    EXPECT_EQ(markRow(id, "COALESCE(u_date, 'none')"), stamped);
    EXPECT_TRUE(historyOf(id).isEmpty());
}

}  // namespace
}  // namespace sheettest
