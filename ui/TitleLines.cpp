#include "ui/TitleLines.h"

#include <QRegularExpression>
#include <algorithm>

#include "ui/Hyphenator.h"

namespace ui {

namespace {

// Places a word may break before: syllables of its runs of letters (with a hyphen), and
// after a slash or a hyphen of its own (without one).
struct Break {
    int at;
    bool hyphen;
};

std::vector<Break> breaksOf(const QString& word, const Hyphenator& hyphenator) {
    std::vector<Break> breaks;
    int i = 0;
    while (i < word.size()) {
        if (!word[i].isLetter()) {
            if ((word[i] == u'/' || word[i] == u'-') && i + 1 < word.size())
                breaks.push_back({i + 1, false});
            ++i;
            continue;
        }
        int end = i;
        while (end < word.size() && word[end].isLetter()) ++end;
        for (int b : hyphenator.breaks(word.mid(i, end - i))) breaks.push_back({i + b, true});
        i = end;
    }
    std::sort(breaks.begin(), breaks.end(),
              [](const Break& a, const Break& b) { return a.at < b.at; });
    return breaks;
}

// Cuts a word too wide for a line into lines, only where the dictionary (or the word's own
// slash or hyphen) allows; the last piece is returned to be continued. A piece that still
// does not fit stays whole: a title never breaks inside a syllable ("Экз а- мен" reads as
// nothing); the grid widens such a column to the title's widest piece instead.
QString breakWord(QString word, const QFontMetrics& fm, int width, const Hyphenator& hyphenator,
                  QStringList& lines) {
    while (fm.horizontalAdvance(word) > width) {
        const std::vector<Break> breaks = breaksOf(word, hyphenator);
        if (breaks.empty()) break;
        // the last place whose head fits, else the first place (its head overflows)
        Break cut = breaks.front();
        for (const Break& b : breaks) {
            const QString head = word.left(b.at) + (b.hyphen ? QStringLiteral("-") : QString());
            if (fm.horizontalAdvance(head) <= width) cut = b;
        }
        lines << word.left(cut.at) + (cut.hyphen ? QStringLiteral("-") : QString());
        word = word.mid(cut.at);
    }
    return word;
}

}  // namespace

QStringList titleLines(const QString& title, const QFontMetrics& fm, int width,
                       const Hyphenator& hyphenator) {
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    QStringList lines;
    for (const QString& paragraph : title.split(u'\n')) {
        QString line;
        for (const QString& word : paragraph.split(blanks, Qt::SkipEmptyParts)) {
            const QString joined = line.isEmpty() ? word : line + u' ' + word;
            if (fm.horizontalAdvance(joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.isEmpty()) lines << line;
            line = breakWord(word, fm, width, hyphenator, lines);
        }
        lines << line;
    }
    return lines;
}

int titleFloor(const QString& title, const QFontMetrics& fm, const Hyphenator& hyphenator) {
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\n]+"));
    int widest = 0;
    for (const QString& word : title.split(blanks, Qt::SkipEmptyParts)) {
        int from = 0;
        for (const Break& b : breaksOf(word, hyphenator)) {
            const QString piece =
                word.mid(from, b.at - from) + (b.hyphen ? QStringLiteral("-") : QString());
            widest = std::max(widest, fm.horizontalAdvance(piece));
            from = b.at;
        }
        widest = std::max(widest, fm.horizontalAdvance(word.mid(from)));
    }
    return widest;
}

}  // namespace ui
