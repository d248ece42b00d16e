// The loaded sheet's column titles: wrapped at blanks, a word too wide for its column
// broken at a syllable with a hyphen, never in the middle of a syllable, and the whole
// title as the tool tip; a student's name cut short in its cell shows whole as a tool tip.
#include <QCoreApplication>
#include <QDir>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include "tests/sheet/SheetFixture.h"
#include "ui/DataGrid.h"
#include "ui/DataGridColumn.h"
#include "ui/DataGridParts.h"
#include "ui/Hyphenator.h"
#include "ui/LookupComboBox.h"

namespace sheettest {
namespace {

using Titles = SignedIn;

TEST_F(Titles, LongTitlesWrapAtBlanksAndSyllablesAndShowWholeAsToolTips) {
    showDemoSheet();
    ui::DataGrid* grid = form->KXDBGridEh1;
    auto* titles = static_cast<ui::DataGridTitles*>(grid->horizontalHeader());
    auto shown = [&](const char* field) {
        return titles->shownTitle(grid->columnByField(QLatin1String(field))->index());
    };
    EXPECT_EQ(shown("teacher"), (QStringList{"Преподава-", "тель"}));
    EXPECT_EQ(shown("ball1"), (QStringList{"Об-", "щий", "балл"}));
    EXPECT_EQ(shown("calc1"), (QStringList{"Рей-", "тинг", "до-", "пус-", "ка"}));
    // a student's name cut short in its cell is its tool tip; a group that fits has none
    const int student = grid->columnByField(QStringLiteral("student"))->index();
    const QString name = grid->cellText(0, student);
    ASSERT_TRUE(grid->cellTextElided(student, name)) << name.toStdString();
    EXPECT_EQ(grid->model()->index(0, student).data(Qt::ToolTipRole).toString(), name);
    const int group = grid->columnByField(QStringLiteral("p20"))->index();
    EXPECT_FALSE(grid->model()->index(0, group).data(Qt::ToolTipRole).isValid());
    // the discipline list cut short gives its whole text
    ui::LookupComboBox* discipline = form->DBLookupComboBox11;
    EXPECT_EQ(discipline->elidedText(), QString());
    discipline->setFixedWidth(90);
    EXPECT_EQ(discipline->elidedText(), discipline->text());
    EXPECT_FALSE(discipline->text().isEmpty());
    const QFontMetrics fm(grid->titleFont());
    for (int i = 0; i < grid->columnCount(); ++i) {
        if (grid->isColumnHidden(i)) continue;
        const QString title = grid->column(i)->title();
        SCOPED_TRACE(title.toStdString());
        const QStringList lines = titles->shownTitle(i);
        // every line fits, and the lines put together give the title back
        QString joined;
        for (const QString& line : lines) {
            EXPECT_LE(fm.horizontalAdvance(line), grid->columnWidth(i) - 6);
            if (!joined.isEmpty() && !joined.endsWith(u'-')) joined += u' ';
            joined += line;
        }
        EXPECT_EQ(joined.remove(QStringLiteral("-")), title.simplified().remove(u'-'));
        EXPECT_EQ(grid->model()->headerData(i, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  grid->column(i)->titleHint().isEmpty()
                      ? title
                      : title + u'\n' + grid->column(i)->titleHint());
    }
}

// At the narrow widths of a laptop's window the titles still break only between words or at
// the dictionary's syllable boundaries ("Экза-мен", never "Экз а- мен"): a column too narrow
// for its title's widest syllable grows to it, and the columns still fit the window.
TEST_F(Titles, NarrowWindowsBreakTitlesOnlyAtSyllables) {
    showDemoSheet();
    ui::DataGrid* grid = form->KXDBGridEh1;
    auto* titles = static_cast<ui::DataGridTitles*>(grid->horizontalHeader());
    const QFontMetrics fm(grid->titleFont());
    const ui::Hyphenator& dictionary = ui::Hyphenator::russian();
    ASSERT_TRUE(dictionary.available());
    // the places a word may break: the dictionary's within its runs of letters
    auto breaksOf = [&](const QString& word) {
        QList<int> at;
        for (int i = 0; i < word.size();) {
            if (!word[i].isLetter()) {
                ++i;
                continue;
            }
            int end = i;
            while (end < word.size() && word[end].isLetter()) ++end;
            for (int b : dictionary.breaks(word.mid(i, end - i))) at << i + b;
            i = end;
        }
        return at;
    };
    for (int width : {902, 1100}) {
        form->resize(width, 700);
        QCoreApplication::processEvents();
        ASSERT_EQ(form->width(), width);
        int used = 0;
        for (int i = 0; i < grid->columnCount(); ++i) {
            if (grid->isColumnHidden(i)) continue;
            used += grid->columnWidth(i);
            const QString title = grid->column(i)->title();
            SCOPED_TRACE(std::to_string(width) + " " + title.toStdString());
            const QStringList lines = titles->shownTitle(i);
            QString joined, word;  // word: the start of a word broken at a line's end
            QList<int> cuts;
            for (int l = 0; l < lines.size(); ++l) {
                QString line = lines[l];
                EXPECT_LE(fm.horizontalAdvance(line), grid->columnWidth(i) - 6)
                    << line.toStdString();
                const bool broken = l + 1 < lines.size() && line.endsWith(u'-');
                if (broken) line.chop(1);
                QStringList tokens = line.split(u' ', Qt::SkipEmptyParts);
                if (!word.isEmpty() && !tokens.isEmpty()) {
                    tokens[0] = word + tokens[0];
                    word.clear();
                    if (!(broken && tokens.size() == 1)) {
                        for (int cut : cuts)
                            EXPECT_TRUE(breaksOf(tokens[0]).contains(cut))
                                << tokens[0].toStdString() << " broken at " << cut;
                        cuts.clear();
                    }
                }
                if (broken && !tokens.isEmpty()) {
                    word = tokens.takeLast();
                    cuts << static_cast<int>(word.size());
                    tokens << QString();
                }
                if (!joined.isEmpty() && !joined.endsWith(u' ') && !tokens.isEmpty() &&
                    !tokens.first().isEmpty())
                    joined += u' ';
                joined += tokens.join(u' ');
            }
            EXPECT_EQ(joined.simplified(), title.simplified());
        }
        EXPECT_LE(used, grid->viewport()->width());
        QDir().mkpath(QStringLiteral(QOR28_SCREENSHOT_DIR));
        form->grab().save(
            QStringLiteral(QOR28_SCREENSHOT_DIR "/main-window-titles-%1.png").arg(width));
    }
}

}  // namespace
}  // namespace sheettest
