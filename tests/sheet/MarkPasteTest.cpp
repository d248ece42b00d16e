// Marks pasted from a spreadsheet into the demo teacher's sheet of Базы данных, ИС-24-1
// (РК 1 closed; РК 2 0..30, Экзамен 0..40 and Доп. балл 0..20 open), each case read back
// from the server with the history its rows left.
#include <sqlite3.h>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "gridevents/TKXDBGridEvents.h"
#include "sheet/MarkTools.h"
#include "sheet/PastedMark.h"
#include "sheet/PastedTable.h"
#include "tests/sheet/SavingFixture.h"

namespace sheettest {
namespace {

TEST(PastedTable, CellsAndRowsAsSpreadsheetsWriteThem) {
    struct Case {
        const char* text;
        std::vector<QStringList> rows;
    };
    const Case cases[] = {
        {"12\n13\n", {{"12"}, {"13"}}},
        {"1\t2\r\n3\t4\r\n", {{"1", "2"}, {"3", "4"}}},
        {"1\t\t3", {{"1", "", "3"}}},
        {"\n5\n", {{""}, {"5"}}},
        {"\"a\tb\"\t\"say \"\"hi\"\"\"\r\n\"two\nlines\"\t7\r",
         {{"a\tb", "say \"hi\""}, {"two\nlines", "7"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sheet::PastedTable::parse(QString::fromUtf8(c.text)).rows, c.rows);
    }
}

TEST(PastedTable, ACellReadAsAMark) {
    using Kind = sheet::PastedMark::Kind;
    struct Case {
        const char* cell;
        Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {" 15 ", Kind::Whole, "15"},
        {"\xC2\xA0"
         "15,0",
         Kind::Whole, "15"},
        {"15.00", Kind::Whole, "15"},
        {"+7", Kind::Whole, "7"},
        {"-3", Kind::Whole, "-3"},
        {"12,5", Kind::Fraction, "12.5"},
        {",5", Kind::Fraction, ".5"},
        {"  ", Kind::Empty, ""},
        {"н/я", Kind::Text, "н/я"},
        {"1 5", Kind::Text, "1 5"},
        {"15,", Kind::Whole, "15"},
        {"-", Kind::Text, "-"},
        {"1e3", Kind::Text, "1e3"},
        {"١٢", Kind::Text, "١٢"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const sheet::PastedMark m = sheet::PastedMark::read(QString::fromUtf8(c.cell));
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.text, QString::fromUtf8(c.text));
    }
}

class Paste : public Saving {
  protected:
    void SetUp() override {
        Saving::SetUp();
        openSheet();
        ASSERT_GT(sheet().recordCount(), 20);
    }
    // Puts the grid's current cell on a student's cell of a field.
    void stand(const char* student, const char* field) {
        ASSERT_TRUE(sheet().locate("student", db::Value(std::string(student)))) << student;
        ui::DataGrid* grid = form->KXDBGridEh1;
        grid->setCurrentIndex(grid->model()->index(sheet().currentRow(), columnOf(field)));
        ASSERT_EQ(grid->currentColumn()->fieldName(), QLatin1String(field));
    }
    std::int64_t idOf(const char* student) {
        return std::stoll(
            readOne("SELECT id_mark_mag FROM mark_mag m JOIN s_fio s ON "
                    "s.id_student = m.id_student WHERE m.id_discipline = 1 AND "
                    "s.s_fio = N'" +
                    std::string(student) + "'"));
    }
    // A mark as the server keeps it ("NULL" when empty).
    std::string stored(const char* student, const char* field) {
        return readOne("SELECT COALESCE(CAST(" + std::string(field) +
                       " AS varchar(20)), 'NULL') FROM mark_mag WHERE id_mark_mag = " +
                       std::to_string(idOf(student)));
    }
    // The history sentences of one field of a student's row written since markHistoryStart.
    QStringList changesOf(const char* student, const char* field) {
        QStringList out;
        for (const QString& h : historyOf(idOf(student)))
            if (h.startsWith("Поле \"" + QString::fromLatin1(field) + "\"")) out << h;
        return out;
    }
    QString refusals() { return log.texts().join('|'); }
};

using PasteOnEach = testsupport::OnEachBackend<Paste>;
INSTANTIATE_TEST_SUITE_P(Backends, PasteOnEach, testing::ValuesIn(testsupport::clientBackends()),
                         testsupport::backendParamName);

// Names of the demo group in the sheet's order (by name).
constexpr const char* kAbdrakhmanov = "Абдрахманов Ерлан Маратович";
constexpr const char* kAkhmetova = "Ахметова Айгерим Нурлановна";
constexpr const char* kBekmukhambetov = "Бекмухамбетов Данияр Серикович";
constexpr const char* kKim = "Ким Виктория Олеговна";
constexpr const char* kPopov = "Попов Артём Дмитриевич";
constexpr const char* kSagintaev = "Сагинтаев Нурсултан Асылбекович";  // barred by attendance
constexpr const char* kKhamitova = "Хамитова Аружан Ерлановна";  // closed by the dean's office

TEST_P(PasteOnEach, ClipboardTextsAgainstTheDemoSheet) {
    struct Expect {
        const char* student;
        const char* field;
        const char* value;  // as the server keeps it afterwards
    };
    struct Case {
        const char* name;
        const char* student;  // where the current cell stands
        const char* field;
        const char* text;
        std::vector<Expect> after;
        int written;
        std::vector<const char*> refusedReasonsContain;
    };
    const Case cases[] = {
        {"a column fills downwards",
         kAbdrakhmanov,
         "m2",
         "11\n12\n13\n",
         {{kAbdrakhmanov, "m2", "11"}, {kAkhmetova, "m2", "12"}, {kBekmukhambetov, "m2", "13"}},
         3,
         {}},
        {"a block fills the columns to the right",
         "Васильева Екатерина Андреевна",
         "m2",
         "10\t20\t3\r\n5\t6\t7\r\n",
         {{"Васильева Екатерина Андреевна", "m2", "10"},
          {"Васильева Екатерина Андреевна", "m3", "20"},
          {"Васильева Екатерина Андреевна", "dop", "3"},
          {"Ермекова Дана Ержановна", "m2", "5"},
          {"Ермекова Дана Ержановна", "m3", "6"},
          {"Ермекова Дана Ержановна", "dop", "7"}},
         6,
         {}},
        {"decimal comma and point, blanks",
         kPopov,
         "m2",
         " 14,0 \t\xC2\xA0 7.00 \n",
         {{kPopov, "m2", "14"}, {kPopov, "m3", "7"}},
         2,
         {}},
        {"an empty cell keeps the mark",
         "Лебедев Никита Игоревич",
         "m2",
         "\t25\n",
         {{"Лебедев Никита Игоревич", "m2", "30"}, {"Лебедев Никита Игоревич", "m3", "25"}},
         1,
         {}},
        {"a text cell, a fraction and a value over the limit are refused",
         "Нуртазин Тимур Айдарович",
         "m2",
         "н/я\n12,5\n31\n",
         {{"Нуртазин Тимур Айдарович", "m2", "17"},
          {"Омарова Жанна Ринатовна", "m2", "0"},
          {kPopov, "m2", "14"}},
         0,
         {"\"н/я\" — не целое число", "\"12.5\" — не целое число",
          "Оценка в \"РК 2\" должна быть в пределах от 0 до 30"}},
        {"the closed control point takes nothing, the open one next to it does",
         "Смирнова Полина Александровна",
         "m1",
         "5\t6\n",
         {{"Смирнова Полина Александровна", "m1", "29"},
          {"Смирнова Полина Александровна", "m2", "6"}},
         1,
         {"столбец закрыт для ввода"}},
        {"a row barred by attendance is not saved",
         kSagintaev,
         "m2",
         "10\n",
         {{kSagintaev, "m2", "14"}},
         0,
         {"строка не сохранена"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.messages.clear();
        markHistoryStart();
        stand(c.student, c.field);
        const sheet::MarkPaste::Outcome out = form->Tools->pasteText(QString::fromUtf8(c.text));
        EXPECT_EQ(out.written, c.written);
        EXPECT_EQ(out.refused.size(), c.refusedReasonsContain.size()) << refusals().toStdString();
        for (std::size_t i = 0; i < std::min(out.refused.size(), c.refusedReasonsContain.size());
             ++i)
            EXPECT_TRUE(
                out.refused[i].reason.contains(QString::fromUtf8(c.refusedReasonsContain[i])))
                << out.refused[i].reason.toStdString();
        for (const Expect& e : c.after) {
            SCOPED_TRACE(std::string(e.student) + " " + e.field);
            EXPECT_EQ(stored(e.student, e.field), e.value);
        }
        // every value written left its sentence in the history, by this login
        int sentences = 0;
        for (const Expect& e : c.after) {
            const QStringList h = changesOf(e.student, e.field);
            sentences += static_cast<int>(h.size());
            for (const QString& s : h) {
                EXPECT_TRUE(s.endsWith(QStringLiteral(" на \"%1\". | a.ivanova").arg(e.value)))
                    << s.toStdString();
            }
        }
        EXPECT_EQ(sentences, c.written);
        EXPECT_EQ(sheet().state(), db::DatasetState::Browse);
        // the current cell is where the paste began
        EXPECT_EQ(sheet().field("student").asString(), c.student);
    }
}

TEST_F(Paste, TheSummaryListsEveryRefusedCellWithStudentColumnValueAndReason) {
    stand("Нуртазин Тимур Айдарович", "m3");
    form->Tools->pasteText(QStringLiteral("41\t5\n \t21\nabc\t1\n"));
    ASSERT_EQ(log.messages.size(), 1) << refusals().toStdString();
    EXPECT_EQ(log.messages[0].caption, "Уведомление");
    EXPECT_EQ(log.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(log.messages[0].text,
              "Вставлено оценок: 2, сохранено строк: 2.\n"
              "Не вставлены (3):\n"
              "Нуртазин Тимур Айдарович, «Экзамен»: «41» — Оценка в \"Экзамен\" должна быть в "
              "пределах от 0 до 40.\n"
              "Омарова Жанна Ринатовна, «Доп. балл»: «21» — Оценка в \"Доп. балл\" должна быть "
              "в пределах от 0 до 20.\n"
              "Попов Артём Дмитриевич, «Экзамен»: «abc» — \"abc\" — не целое число. Введите целое "
              "число баллов.");
    EXPECT_EQ(stored("Нуртазин Тимур Айдарович", "dop"), "5");
    EXPECT_EQ(stored(kPopov, "dop"), "1");
}

TEST_F(Paste, NamesInTheFirstColumnMatchRowsByNameAndUnknownNamesAreListed) {
    markHistoryStart();
    stand(kAbdrakhmanov, "m2");
    const auto out =
        form->Tools->pasteText(QStringLiteral("ФИО\tРК 2\n"
                                              "Ким Виктория Олеговна\t15\n"
                                              "Некто Неизвестный\t10\n"
                                              "попов  артем дмитриевич \t16\n"));
    EXPECT_TRUE(out.byName);
    EXPECT_EQ(out.written, 2);
    EXPECT_EQ(stored(kKim, "m2"), "15");
    EXPECT_EQ(stored(kPopov, "m2"), "16");
    EXPECT_EQ(stored(kAbdrakhmanov, "m2"), "13");  // where the cell stood: untouched
    EXPECT_EQ(changesOf(kKim, "m2"),
              QStringList{"Поле \"m2\" изменило значение \"20\" на \"15\". | a.ivanova"});
    EXPECT_EQ(out.unknownNames, QStringList{"Некто Неизвестный"});
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].text.endsWith("Нет в ведомости: Некто Неизвестный."))
        << log.messages[0].text.toStdString();
}

TEST_F(Paste, MoreRowsThanRemainAskFirstAndStopAtTheLastRow) {
    QList<ui::Message> asked;
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        ui::MessageService::setResponder([&](const ui::Message& m) {
            asked.append(m);
            return m.icon == QMessageBox::Question ? answer : QMessageBox::Ok;
        });
        asked.clear();
        sheet().last();
        sheet().prior();
        const std::string second = sheet().field("student").asString();
        sheet().last();
        const std::string last = sheet().field("student").asString();
        stand(second.c_str(), "m3");
        const auto out = form->Tools->pasteText(QStringLiteral("31\n32\n33\n34\n"));
        ASSERT_GE(asked.size(), 1);
        EXPECT_EQ(asked[0].text,
                  "Вставляется строк: 4, а от текущей строки до конца ведомости их 2. Вставить "
                  "первые 2 и остановиться на последней строке?");
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(out.declined);
            EXPECT_EQ(asked.size(), 1);
            EXPECT_EQ(stored(second.c_str(), "m3"), "NULL");
            EXPECT_EQ(stored(last.c_str(), "m3"), "NULL");
        } else {
            EXPECT_EQ(out.written, 2);
            EXPECT_EQ(out.rowsLeftOut, 2);
            EXPECT_EQ(stored(second.c_str(), "m3"), "31");
            EXPECT_EQ(stored(last.c_str(), "m3"), "32");
            ASSERT_EQ(asked.size(), 2);
            EXPECT_TRUE(
                asked[1].text.endsWith("Строк ниже последней строки ведомости не вставлено: 2."));
        }
    }
    ui::MessageService::setResponder({});
}

TEST_F(Paste, ARowClosedToTheTeacherIsRefusedByTheCheckAndThePasteGoesOn) {
    stand(kKhamitova, "m2");
    const auto out = form->Tools->pasteText(QStringLiteral("5\n6\n"));
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(out.written, 1);
    ASSERT_EQ(out.refused.size(), 1u);
    EXPECT_EQ(out.refused[0].reason, "Вы не имеете право менять оценку!");
    EXPECT_EQ(stored(kKhamitova, "m2"), "0");
    EXPECT_EQ(stored("Шарипов Азамат Кайратович", "m2"), "6");
}

TEST_F(Paste, ARowTheServerRefusesStopsThePasteAndLeavesTheRestAlone) {
    // the server turns the row down once the sheet is read, as it does for a row the dean's
    // office closed meanwhile
    stand("Шарипов Азамат Кайратович", "m2");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
    const std::string refuse =
        "CREATE TRIGGER refused BEFORE UPDATE ON mark_mag WHEN OLD.id_mark_mag = " +
        std::to_string(idOf("Шарипов Азамат Кайратович")) +
        " BEGIN SELECT RAISE(ABORT, 'Строка ведомости закрыта деканатом: изменить её нельзя.'); "
        "END;";
    EXPECT_EQ(sqlite3_exec(db, refuse.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = stored("Шевченко Анастасия Викторовна", "m2");
    const auto out = form->Tools->pasteText(QStringLiteral("5\n6\n"));
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.written, 0);
    ASSERT_EQ(out.refused.size(), 1u);
    EXPECT_TRUE(
        out.refused[0].reason.startsWith("сервер не сохранил строку: Строка ведомости "
                                         "закрыта деканатом"))
        << out.refused[0].reason.toStdString();
    EXPECT_EQ(stored("Шарипов Азамат Кайратович", "m2"), "21");
    EXPECT_EQ(stored("Шевченко Анастасия Викторовна", "m2"), before);
    EXPECT_EQ(sheet().state(), db::DatasetState::Browse);
    EXPECT_TRUE(log.texts().last().endsWith(
        "Вставка остановлена: сервер не сохранил строку, остальные строки не тронуты."))
        << log.texts().join('|').toStdString();
}

TEST_F(Paste, CtrlVTakesTheSpreadsheetsTextButTheRowsOwnFormatStaysTheComponents) {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ui::DataGrid* grid = form->KXDBGridEh1;
    gridevents::TKXDBGridEvents* events = form->F4_KX_DM_ZOL_3;
    // The component pastes rows where it is allowed to: it then reports what it did.
    events->setEditActions(events->EditActions() | gridevents::geaPasteEh);
    QList<quint16> reports;
    events->OnKXDBEGridError = [&](gridevents::TKXDBGridEvents&, quint16 code) { reports << code; };
    grid->setFocus();
    stand(kAbdrakhmanov, "m2");

    // the rows' own format together with text: the component's
    auto* both = new QMimeData;
    both->setData(gridevents::TKXDBGridEvents::clipboardMimeType(), QByteArray("1\x01\x02"));
    both->setText(QStringLiteral("29\n"));
    QGuiApplication::clipboard()->setMimeData(both);
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(reports.isEmpty());
    EXPECT_EQ(stored(kAbdrakhmanov, "m2"), "13");

    // text alone: the marks
    reports.clear();
    log.messages.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("29\t30\n"));
    stand(kAbdrakhmanov, "m2");
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(stored(kAbdrakhmanov, "m2"), "29");
    EXPECT_EQ(stored(kAbdrakhmanov, "m3"), "30");
    EXPECT_NO_MESSAGE(log);
    // the row that took them is painted as a pasted row
    EXPECT_TRUE(events->PastedList.contains(QString::number(idOf(kAbdrakhmanov))));

    // a click on a cell opens its editor: a single value is the editor's to paste, as typed
    // (the main window leaves rows to the component only to select them all)
    events->setEditActions(gridevents::geaSelectAllEh);
    stand(kAkhmetova, "m2");
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(grid->isAncestorOf(editor));
    QGuiApplication::clipboard()->setText(QStringLiteral("7"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(editor->text().endsWith("7")) << editor->text().toStdString();
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(stored(kAkhmetova, "m2"), "18");
    // cells of a spreadsheet are the grid's: the editor closes and does not write over them
    QTest::keyClick(grid, Qt::Key_F2);
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("11\t12\r\n"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(stored(kAkhmetova, "m2"), "11");
    EXPECT_EQ(stored(kAkhmetova, "m3"), "12");
    grid->setFocus();
    stand(kBekmukhambetov, "m2");
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet().state(), db::DatasetState::Browse);
    EXPECT_EQ(stored(kAkhmetova, "m2"), "11");
    EXPECT_NO_MESSAGE(log);
}

}  // namespace
}  // namespace sheettest
