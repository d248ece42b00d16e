/*
 * Measures and paints the grid's title row and footer row. DataGridTitles wraps each title into
 * lines with titleLines and the hyphenator, caching the lines and their height by font, usable
 * width and title, so the repeated height queries from sizeHint and sectionSizeFromContents reuse
 * earlier work; narrowestWidth caches titleFloor the same way. Its mouse handlers set byUser_ only
 * while the base handler runs, so code reacting to a resize inside that call can tell a drag from
 * a change made in code. DataGridFooter paints each visible column's footer text, following the
 * header's section positions and clipped on the left to where the cells begin.
 */
#include "ui/DataGridParts.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>

#include "ui/DataGrid.h"
#include "ui/Hyphenator.h"
#include "ui/TitleLines.h"

namespace ui {

namespace {

// Inner margin on each side of a title or footer cell; row heights add it twice plus 2 pixels.
constexpr int kPadding = 3;

}  // namespace

DataGridTitles::DataGridTitles(DataGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    // After a section resize the header's height is asked for again, since a narrower column can
    // wrap its title into more lines.
    connect(this, &QHeaderView::sectionResized, this, [this] { updateGeometry(); });
}

const DataGridTitles::Shape& DataGridTitles::shape(int logicalIndex, int width) const {
    const QFont font = grid_->titleFont();
    DataGridColumn* c = grid_->column(logicalIndex);
    const QString title = c ? c->title() : QString();
    // The usable width never drops below 8: a 10-pixel column with 3 pixels of padding on each
    // side gives 4, raised to 8.
    const int w = std::max(8, width - 2 * kPadding);
    // The zero characters keep the parts apart, so width 12 with title "3x" cannot share a key
    // with width 123 and title "x".
    const QString key = font.key() + QChar(0) + QString::number(w) + QChar(0) + title;
    auto found = shapes_.constFind(key);
    if (found != shapes_.constEnd()) return *found;
    // The cache is emptied whole once it exceeds 4096 entries, bounding its size.
    if (shapes_.size() > 4096) shapes_.clear();  // fonts and widths come and go
    QFontMetrics fm(font);
    Shape shape;
    shape.text = titleLines(title, fm, w, Hyphenator::russian()).join(u'\n');
    // An empty title is measured as one space, so its height stays one line.
    QRect r = fm.boundingRect(QRect(0, 0, w, 10000), Qt::AlignCenter,
                              shape.text.isEmpty() ? QStringLiteral(" ") : shape.text);
    shape.height = r.height() + 2 * kPadding + 2;
    return *shapes_.insert(key, shape);
}

int DataGridTitles::narrowestWidth(int logicalIndex) const {
    DataGridColumn* c = grid_->column(logicalIndex);
    // A column without a title sets no minimum width.
    if (!c || c->title().isEmpty()) return 0;
    const QFont font = grid_->titleFont();
    const QString key = font.key() + QChar(0) + c->title();
    auto found = floors_.constFind(key);
    if (found != floors_.constEnd()) return *found;
    if (floors_.size() > 4096) floors_.clear();
    // The floor adds the same padding that shape() subtracts, so a column this wide fits its title
    // unbroken.
    const int w = titleFloor(c->title(), QFontMetrics(font), Hyphenator::russian()) + 2 * kPadding;
    return *floors_.insert(key, w);
}

QStringList DataGridTitles::shownTitle(int logicalIndex) const {
    return shape(logicalIndex, sectionSize(logicalIndex)).text.split(u'\n');
}

void DataGridTitles::mousePressEvent(QMouseEvent* event) {
    // byUser_ is true only while the base handler runs, so resize signals emitted inside it see
    // resizedByUser() as true.
    byUser_ = true;
    QHeaderView::mousePressEvent(event);
    byUser_ = false;
}

void DataGridTitles::mouseMoveEvent(QMouseEvent* event) {
    byUser_ = true;
    QHeaderView::mouseMoveEvent(event);
    byUser_ = false;
}

void DataGridTitles::mouseReleaseEvent(QMouseEvent* event) {
    byUser_ = true;
    QHeaderView::mouseReleaseEvent(event);
    byUser_ = false;
}

void DataGridTitles::mouseDoubleClickEvent(QMouseEvent* event) {
    byUser_ = true;
    QHeaderView::mouseDoubleClickEvent(event);
    byUser_ = false;
}

QSize DataGridTitles::sectionSizeFromContents(int logicalIndex) const {
    // The width stays as it is; only the height follows the wrapped title.
    return {sectionSize(logicalIndex), shape(logicalIndex, sectionSize(logicalIndex)).height};
}

QSize DataGridTitles::sizeHint() const {
    // The row starts at one line of the title font, so it keeps that height even with no titles;
    // hidden sections do not count.
    int height = QFontMetrics(grid_->titleFont()).height() + 2 * kPadding + 2;
    for (int i = 0; i < count(); ++i)
        if (!isSectionHidden(i)) height = std::max(height, shape(i, sectionSize(i)).height);
    return {length(), height};
}

void DataGridTitles::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    // The text is cleared so the style draws only the section's frame; the wrapped title is drawn
    // below.
    opt.text.clear();
    opt.position = QStyleOptionHeader::Middle;
    painter->save();
    // The style puts back the clip it found; without one it would clip everything after.
    painter->setClipRect(rect);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    DataGridColumn* c = grid_->column(logicalIndex);
    if (c) {
        painter->setFont(grid_->titleFont());
        painter->setPen(grid_->titleColor());
        const QRect text = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
        // The shape is asked for at the full section width, the same width its height was measured
        // for, so the drawn lines match the row's height.
        painter->drawText(text, Qt::AlignCenter, shape(logicalIndex, rect.width()).text);
    }
    painter->restore();
}

DataGridFooter::DataGridFooter(DataGrid* grid) : QWidget(grid), grid_(grid) {
    setAutoFillBackground(false);
}

int DataGridFooter::rowHeight() const {
    return QFontMetrics(grid_->footerFont()).height() + 2 * kPadding + 2;
}

void DataGridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = grid_->palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
    QHeaderView* header = grid_->horizontalHeader();
    // This offset turns the header's viewport positions into the footer's own coordinates.
    int left = grid_->viewport()->geometry().left() - geometry().left();
    p.setFont(grid_->footerFont());
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        int x = left + header->sectionViewportPosition(i);
        int w = header->sectionSize(i);
        // Sections scrolled wholly out of the footer are skipped.
        if (x + w < left || x > width()) continue;
        QRect cell(x, 1, w, height() - 1);
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(cell.topRight(), cell.bottomRight());
        DataGridColumn* c = grid_->column(i);
        if (!c || c->footerText().isEmpty()) continue;
        p.setPen(pal.color(QPalette::ButtonText));
        p.save();
        // The clip keeps footer text out of the strip left of the cells.
        p.setClipRect(QRect(left, 0, width() - left, height()));
        QRect text = cell.adjusted(kPadding, 0, -kPadding, 0);
        // Only the column's horizontal alignment is kept; the text is always centred vertically
        // and cut short at the right to fit.
        Qt::Alignment h = c->alignment() & Qt::AlignHorizontal_Mask;
        p.drawText(text, static_cast<int>(h | Qt::AlignVCenter),
                   p.fontMetrics().elidedText(c->footerText(), Qt::ElideRight, text.width()));
        p.restore();
    }
}

}  // namespace ui
