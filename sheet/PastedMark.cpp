/*
 * Reads one pasted cell as a mark by a single scan of its characters. After trimming, the scan
 * takes an optional sign, ASCII digits, and at most one comma or point followed by ASCII digits. A
 * cell the scan does not consume fully is Text. A nonzero fraction is a Fraction; any other number
 * is Whole.
 */
#include "sheet/PastedMark.h"

namespace sheet {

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
    // Only ASCII digits count; digits of other scripts make the cell Text.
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
        // A separator with digits on neither side, as in "," or "-.", is not a number.
        if (fractionDigits == 0 && digits == 0) i = -1;
    }
    // Without whole digits, a cell is a number only with a nonzero fraction: ".5" is a Fraction,
    // while ".0" and "-" are Text.
    if (digits == 0 && zeroFraction) i = -1;  // "-", "," or "+" alone
    if (i != m.text.size()) {
        m.kind = Kind::Text;
        return m;
    }
    if (!zeroFraction) {
        m.kind = Kind::Fraction;
        // "15,50" becomes "15.50": the trailing zero stays.
        m.text.replace(u',', u'.');
        return m;
    }
    m.kind = Kind::Whole;
    // "+15,00" gives Whole "15": a plus sign and a zero fraction are dropped. "-07" stays "-07",
    // leading zero included.
    m.text = digits == 0 ? QStringLiteral("0") : whole;
    return m;
}

}  // namespace sheet
