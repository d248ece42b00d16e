// Column titles broken into lines: at blanks and at the dictionary's syllables with a
// hyphen, and nowhere else, so that a column is made as wide as its widest syllable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <algorithm>

#include "ui/Hyphenator.h"
#include "ui/TitleLines.h"

namespace {

TEST(TitleLines, WrapAtBlanksThenSyllablesAndWithoutADictionaryWhereTheyMust) {
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics fm(font);
    const int narrow = fm.horizontalAdvance(QStringLiteral("допус-"));
    ui::Hyphenator::setDictionaryPath(ui::Hyphenator::defaultDictionaryPath());
    ASSERT_TRUE(ui::Hyphenator::russian().available());
    EXPECT_EQ(ui::titleLines("Рейтинг допуска", fm, narrow, ui::Hyphenator::russian()),
              (QStringList{"Рей-", "тинг", "допус-", "ка"}));
    EXPECT_EQ(ui::titleLines("Дата сдачи", fm, 1000, ui::Hyphenator::russian()),
              QStringList{"Дата сдачи"});
    EXPECT_EQ(ui::titleLines("Сумма\nбаллов", fm, 1000, ui::Hyphenator::russian()),
              (QStringList{"Сумма", "баллов"}));

    // a width below a syllable never cuts the syllable: the short words of the sheet's
    // titles stay whole or break at the dictionary's places only
    const int tiny = fm.horizontalAdvance(QStringLiteral("Эк"));
    const struct {
        const char* title;
        QStringList lines;
    } cases[] = {{"Доп. балл", {"Доп.", "балл"}},
                 {"Экзамен", {"Эк-", "за-", "мен"}},
                 {"Рейтинг допуска", {"Рей-", "тинг", "до-", "пус-", "ка"}}};
    for (const auto& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        EXPECT_EQ(ui::titleLines(title, fm, tiny, ui::Hyphenator::russian()), c.lines) << c.title;
        // the narrowest width that holds every piece is the widest of them
        int widest = 0;
        for (const QString& line : c.lines) widest = std::max(widest, fm.horizontalAdvance(line));
        EXPECT_EQ(ui::titleFloor(title, fm, ui::Hyphenator::russian()), widest) << c.title;
        EXPECT_EQ(ui::titleLines(title, fm, widest, ui::Hyphenator::russian()).join(u'|'),
                  c.lines.join(u'|'))
            << c.title;
    }

    // no dictionary: words are not broken at all; the column is to be as wide as the word
    ui::Hyphenator::setDictionaryPath(QStringLiteral("/nonexistent/hyph_ru_RU.dic"));
    EXPECT_FALSE(ui::Hyphenator::russian().available());
    EXPECT_EQ(ui::titleLines("Рейтинг допуска", fm, narrow, ui::Hyphenator::russian()),
              (QStringList{"Рейтинг", "допуска"}));
    EXPECT_EQ(ui::titleFloor("Рейтинг допуска", fm, ui::Hyphenator::russian()),
              std::max(fm.horizontalAdvance(QStringLiteral("Рейтинг")),
                       fm.horizontalAdvance(QStringLiteral("допуска"))));
    ui::Hyphenator::setDictionaryPath(ui::Hyphenator::defaultDictionaryPath());
}

}  // namespace
