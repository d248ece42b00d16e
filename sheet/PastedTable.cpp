#include "sheet/PastedTable.h"

#include <algorithm>

namespace sheet {

PastedTable PastedTable::parse(const QString& text) {
    PastedTable table;
    QStringList row;
    QString cell;
    bool quoted = false;  // inside a cell enclosed in quotation marks
    bool cellStarted = false;
    auto endCell = [&] {
        row << cell;
        cell.clear();
        cellStarted = false;
    };
    auto endRow = [&] {
        endCell();
        table.rows.push_back(row);
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        if (c == u'"' && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == u'\t') {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            endRow();
        } else {
            cell += c;
            cellStarted = true;
        }
    }
    // What follows the last line end is a row only when it holds something.
    if (!cell.isEmpty() || !row.isEmpty() || cellStarted) endRow();
    return table;
}

int PastedTable::columnCount() const {
    qsizetype n = 0;
    for (const QStringList& r : rows) n = std::max(n, r.size());
    return static_cast<int>(n);
}

namespace {

bool isBlank(QChar c) {
    return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2007);
}

}  // namespace

PastedMark PastedMark::read(const QString& cell) {
    qsizetype b = 0, e = cell.size();
    while (b < e && isBlank(cell[b])) ++b;
    while (e > b && isBlank(cell[e - 1])) --e;
    PastedMark m;
    m.text = cell.mid(b, e - b);
    if (m.text.isEmpty()) return m;
    // sign, digits, and at most one decimal separator followed by digits
    qsizetype i = 0;
    QString whole;
    if (m.text[0] == u'+' || m.text[0] == u'-') {
        if (m.text[0] == u'-') whole += u'-';
        ++i;
    }
    qsizetype digits = 0;
    for (; i < m.text.size() && m.text[i].isDigit() && m.text[i].unicode() < 128; ++i, ++digits)
        whole += m.text[i];
    bool zeroFraction = true;
    if (i < m.text.size() && (m.text[i] == u',' || m.text[i] == u'.')) {
        ++i;
        qsizetype fractionDigits = 0;
        for (; i < m.text.size() && m.text[i].isDigit() && m.text[i].unicode() < 128;
             ++i, ++fractionDigits) {
            if (m.text[i] != u'0') zeroFraction = false;
        }
        if (fractionDigits == 0 && digits == 0) i = -1;
    }
    if (digits == 0 && zeroFraction) i = -1;  // "-", "," or "+" alone
    if (i != m.text.size()) {
        m.kind = Kind::Text;
        return m;
    }
    if (!zeroFraction) {
        m.kind = Kind::Fraction;
        m.text.replace(u',', u'.');
        return m;
    }
    m.kind = Kind::Whole;
    m.text = digits == 0 ? QStringLiteral("0") : whole;
    return m;
}

}  // namespace sheet
