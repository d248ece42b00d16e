// The window that lists the rows about to be deleted: its content for the selected rows
// of a grid with hidden columns, its answers, its layout, and the grid component asking
// through it.

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include "GridEventsFixture.h"
#include "history/TForm1.h"

using namespace gridtest;

namespace {

// Shown is a snapshot of the window read just before it is answered; -1 means no window was read.
struct Shown {
    int columns = -1, rows = -1;
    QStringList cells;  // row by row, "|" between cells
    QString count, question;
    int width = 0;
};

// The fixture adds six columns, one of them hidden, and counts exclamation sounds instead of
// playing them. TearDown restores the beep so later tests hear it again.
class TForm1Test : public GridEventsTest {
  protected:
    void SetUp() override {
        GridEventsTest::SetUp();
        // ten columns, two of them hidden
        for (const char* f : {"id_mark", "id_examination", "id_gr", "note", "name", "m1"})
            grid.addColumn(f)->setTitle(QString(f).toUpper());
        grid.columnByField("id_examination")->setVisible(false);
        sounds = 0;
        // exclamationSound() is assignable. Each TForm1 built in these tests plays it once, as
        // WindowKeepsItsShape shows.
        TForm1::exclamationSound() = [this] { ++sounds; };
    }
    void TearDown() override {
        TForm1::exclamationSound() = [] { QApplication::beep(); };
        GridEventsTest::TearDown();
    }
    // Answers the window once it is shown, by a key or a button, after reading it.
    void answerWith(std::function<void(TForm1&)> answer) {
        // A zero-delay timer runs once the window's modal loop is turning, because
        // ConfirmDeleteRows blocks until it is answered. The window is read before the answer,
        // since the answer closes it.
        QTimer::singleShot(0, [this, answer] {
            auto* form = qobject_cast<TForm1*>(QApplication::activeModalWidget());
            if (!form) return;
            // Resetting first keeps the values of an earlier window out of this one.
            shown = Shown();
            shown.columns = form->StringGrid->columnCount();
            shown.rows = form->StringGrid->rowCount();
            for (int r = 0; r < shown.rows; ++r) {
                QStringList row;
                for (int c = 0; c < shown.columns; ++c) {
                    QTableWidgetItem* item = form->StringGrid->item(r, c);
                    // A cell without an item reads as empty, so the positions stay lined up.
                    row << (item ? item->text() : QString());
                }
                shown.cells << row.join('|');
            }
            shown.count = form->Count_Lbl->text();
            shown.question = form->Qst_Lbl->text();
            shown.width = form->width();
            answer(*form);
        });
    }

    int sounds = 0;
    Shown shown;
};

// Esc and Нет answer false; Да and Enter on the list answer true. canDelete starts as the opposite
// of the expected answer, so each case shows the call writing it.
TEST_F(TForm1Test, ListsTheSelectedRowsAndAnswers) {
    struct Case {
        const char* name;
        std::function<void(TForm1&)> answer;
        bool expected;
    };
    std::vector<Case> cases = {
        {"Esc", [](TForm1& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false},
        {"Нет", [](TForm1& f) { f.BitBtn2->click(); }, false},
        {"Да", [](TForm1& f) { f.BitBtn1->click(); }, true},
        {"Enter", [](TForm1& f) { QTest::keyClick(f.StringGrid, Qt::Key_Return); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select({4, 0, 2});
        marks.setRecNo(2);
        shown = Shown();
        answerWith(c.answer);
        bool canDelete = !c.expected;
        history::ConfirmDeleteRows(grid, 600, canDelete);
        EXPECT_EQ(canDelete, c.expected);
        // Eleven columns are a blank leading column plus the grid's ten. Four rows are the title
        // row plus the three selected. Hidden columns keep their place with a blank title and
        // blank cells.
        EXPECT_EQ(shown.columns, 11);
        EXPECT_EQ(shown.rows, 4);
        EXPECT_EQ(shown.width, 605);
        ASSERT_EQ(shown.cells.size(), 4);
        EXPECT_EQ(shown.cells[0], "|Студент||Группа|Модуль 1|ID_MARK||ID_GR|NOTE|NAME|M1");
        EXPECT_EQ(shown.cells[1], "|Ёлкина Мария||ФИ-301||5||30||Ёлкина Мария|");
        EXPECT_EQ(shown.cells[2], "|Иванов Иван||ИВТ-101|10|1||10|д|Иванов Иван|10");
        EXPECT_EQ(shown.cells[3], "|Петрова Анна||ПМ-201|30|3||20||Петрова Анна|30");
        EXPECT_EQ(shown.count, "Количество удаляемых записей:[3].");
        EXPECT_EQ(shown.question, "Вы действительно хотите удалить эти записи?");
        EXPECT_EQ(marks.recNo(), 3);  // the last selected row
        EXPECT_EQ(marks.recordCount(), 5);
    }
    // Four sounds: one for each window shown.
    EXPECT_EQ(sounds, 4);
}

TEST_F(TForm1Test, NothingSelectedShowsNothing) {
    // With no row selected, no window opens, no sound plays and canDelete keeps its value. One
    // selected row shows a count of 1.
    grid.clearRowSelection();
    bool canDelete = true;
    history::ConfirmDeleteRows(grid, 600, canDelete);
    EXPECT_TRUE(canDelete);
    EXPECT_EQ(sounds, 0);

    select({1});
    answerWith([](TForm1& f) { f.BitBtn2->click(); });
    history::ConfirmDeleteRows(grid, 600, canDelete);
    EXPECT_EQ(shown.count, "Количество удаляемых записей:[1].");
    EXPECT_FALSE(canDelete);
}

TEST_F(TForm1Test, WindowKeepsItsShape) {
    TForm1 form;
    // Constructing the window alone plays the sound once.
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(form.windowTitle(), "Предупреждение...");
    EXPECT_EQ(form.minimumSize(), QSize(550, 250));
    EXPECT_EQ(form.size(), QSize(696, 250));
    EXPECT_TRUE(form.windowFlags() & Qt::Tool);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.BitBtn1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(form.BitBtn1->isDefault());
    form.show();
    // At every width the two panels keep their heights and the button panel stays centred in
    // Panel2. For example, a 200-pixel button panel in a 696-pixel Panel2 sits at x 248.
    for (int width : {696, 820, 551, 1001}) {
        form.resize(width, 300);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.Panel1->height(), 54);
        EXPECT_EQ(form.Panel2->height(), 39);
        EXPECT_EQ(form.Btns_Pnl->x(), form.Panel2->width() / 2 - form.Btns_Pnl->width() / 2)
            << width;
    }
    // A resize below the minimum size is held at it.
    form.resize(400, 100);
    EXPECT_GE(form.width(), 550);
    EXPECT_GE(form.height(), 250);
}

// The titles and the leading column stay in place while the list scrolls under them, and a
// column is made wider by dragging its edge in the title row.
TEST_F(TForm1Test, TheTitleRowAndTheLeadingColumnStayWhileTheListScrolls) {
    TForm1 form;
    QTableWidget* list = form.StringGrid;
    // Row 0 and column 0 are the title row and the leading column, which markFixedCells marks once
    // the cells are filled.
    list->setColumnCount(13);
    list->setRowCount(31);
    for (int c = 1; c < 13; ++c) {
        list->setItem(0, c, new QTableWidgetItem(QStringLiteral("Модуль %1").arg(c)));
        list->setColumnWidth(c, 120);
        for (int r = 1; r < 31; ++r)
            list->setItem(r, c, new QTableWidgetItem(QStringLiteral("%1.%2").arg(r).arg(c)));
    }
    form.markFixedCells();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    // The viewport's offset turns viewport coordinates into the list's own, which both childAt and
    // the grabbed picture use.
    const QPoint cells = list->viewport()->pos();

    // dragging the right edge of column 3 in the title row, 40 pixels to the right
    const int edge = list->columnViewportPosition(3) + list->columnWidth(3) - 1;
    const QPoint grip = cells + QPoint(edge, list->rowHeight(0) / 2);
    // Whichever child lies under the grip, the title row or the cells, gets the press. Two moves
    // make it a drag, so column 3 grows from 120 to 160 and column 4 keeps 120.
    QWidget* under = list->childAt(grip);
    ASSERT_TRUE(under);
    const QPoint at = under->mapFrom(list, grip);
    QTest::mousePress(under, Qt::LeftButton, {}, at);
    QTest::mouseMove(under, at + QPoint(20, 0));
    QTest::mouseMove(under, at + QPoint(40, 0));
    QTest::mouseRelease(under, Qt::LeftButton, {}, at + QPoint(40, 0));
    EXPECT_EQ(list->columnWidth(3), 160);
    EXPECT_EQ(list->columnWidth(4), 120);

    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // Both bars must have moved, or the pixel checks below would prove nothing about scrolling.
    ASSERT_GT(list->horizontalScrollBar()->value(), 0);
    ASSERT_GT(list->verticalScrollBar()->value(), 0);
    const QImage picture = list->grab().toImage();
    const QColor silver(192, 192, 192);
    // the top strip is the silver title row, the left strip the silver leading column
    const int lastColumn = list->columnAt(list->viewport()->width() - 1);
    // The right end of the painted title row is the right edge of the last visible column, cut at
    // the viewport. The sample 6 pixels left of it and 3 down lies in the title row.
    const int titleRight =
        std::min(list->viewport()->width(),
                 list->columnViewportPosition(lastColumn) + list->columnWidth(lastColumn));
    EXPECT_EQ(picture.pixelColor(cells + QPoint(titleRight - 6, 3)), silver);
    EXPECT_EQ(picture.pixelColor(cells + QPoint(5, list->viewport()->height() / 2)), silver);
    // while the rows under them are the last ones
    EXPECT_EQ(list->rowAt(list->viewport()->height() - 2), 30);
    // The same column near the bottom is an ordinary cell, not silver.
    EXPECT_NE(picture.pixelColor(cells + QPoint(titleRight - 6, list->viewport()->height() - 4)),
              silver);
    QDir().mkpath(QOR28_SCREENSHOT_DIR);
    form.grab().save(QDir(QOR28_SCREENSHOT_DIR).filePath("confirm-delete-scrolled.png"));
}

// The component asks through the window before it deletes; the picture of the window
// with three rows is kept with the screenshots.
TEST_F(TForm1Test, ComponentDeletesOnlyAfterДа) {
    // Only deletion is enabled, and the component's confirm step goes through the window. The Нет
    // answer deletes nothing. The Да answer, given after the window's picture is saved, removes
    // the three selected rows from the dataset and the table, leaving 2 of 5.
    events.setEditActions(gridevents::geaDeleteEh);
    events.OnKXDBEOnConfirmDelete = [this](ui::DataGrid& sender, bool& canDelete) {
        history::ConfirmDeleteRows(sender, 600, canDelete);
    };
    select({0, 2, 3});
    answerWith([](TForm1& f) { f.BitBtn2->click(); });
    press(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(shown.rows, 4);
    EXPECT_EQ(marks.recordCount(), 5);

    QDir().mkpath(QOR28_SCREENSHOT_DIR);
    answerWith([](TForm1& f) {
        f.grab().save(QDir(QOR28_SCREENSHOT_DIR).filePath("confirm-delete.png"));
        f.BitBtn1->click();
    });
    press(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(marks.recordCount(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mark"), 2);
}

}  // namespace
