/*
 * Keeps a table's first row and first column in view while it scrolls. Three frameless,
 * header-less QTableViews lie over the table's cell area and share its model and selection model:
 * a top strip, a left strip and the corner where they meet. The table's scroll bars drive the
 * strips, and resizes and model changes go through schedule, which merges them into one deferred
 * place. The event filter hands wheel turns over the strips to the table, and lets the column
 * edges in the top strip be dragged to resize the table's columns.
 */
#include "history/FrozenCells.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace history {

namespace {

constexpr int kEdgeGrip = 3;  // pixels either side of a column edge that grab it
// The smallest width a drag can set.
constexpr int kNarrowestColumn = 5;

}  // namespace

// The table is the parent, so this object and its pending timer call go with it.
FrozenCells::FrozenCells(QTableView* table) : QObject(table), table_(table) {
    setObjectName(QStringLiteral("FrozenCells"));
    // Pixel scrolling, so that the overlays follow the cells exactly.
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    top_ = overlay();
    top_->setObjectName(QStringLiteral("FixedRow"));
    top_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    left_ = overlay();
    left_->setObjectName(QStringLiteral("FixedColumn"));
    left_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    corner_ = overlay();
    corner_->setObjectName(QStringLiteral("FixedCorner"));
    // Tracking makes moves arrive with no button held, so the resize cursor can show over column
    // edges.
    top_->viewport()->setMouseTracking(true);
    for (QTableView* v : {top_, left_, corner_}) {
        v->viewport()->installEventFilter(this);
        v->show();
    }

    // The strips have no visible scroll bars but still scroll when their values are set. The top
    // strip follows only horizontal scrolling, the left strip only vertical, and the corner never
    // scrolls.
    connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, top_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { schedule(); });
    connect(table_->verticalHeader(), &QHeaderView::sectionResized, this, [this] { schedule(); });
    // The connections are to the model present now; place reads table_->model() each time.
    QAbstractItemModel* model = table_->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                        &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(model, signal, this, [this] { schedule(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { schedule(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { schedule(); });
    // Noted here so eventFilter can compare pointers without calling the table.
    tableCells_ = table_->viewport();
    topCells_ = top_->viewport();
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    place();
}

// Shares the table's selection model so selected cells show on the strips, while NoSelection and
// NoFocus keep clicks on a strip from changing that selection or taking focus.
QTableView* FrozenCells::overlay() {
    auto* v = new QTableView(table_);
    v->setModel(table_->model());
    v->setSelectionModel(table_->selectionModel());
    v->setSelectionBehavior(table_->selectionBehavior());
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setFocusPolicy(Qt::NoFocus);
    v->setFrameShape(QFrame::NoFrame);
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setShowGrid(table_->showGrid());
    v->setFont(table_->font());
    return v;
}

// The overlays follow once the change is done, from the event loop: a table being taken
// down empties its model after its headers are gone, and nothing may be placed then (the
// pending call goes with this object).
void FrozenCells::schedule() {
    // Merges every change in one event-loop pass into a single place: ten section resizes give one
    // call.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        place();
    });
}

// Column widths and row heights as the table has them, and each overlay over its strip.
void FrozenCells::place() {
    // Sizes are compared before they are set, so unchanged sizes cause no relayout, though every
    // row and column is still visited for each of the three strips.
    const int columns = table_->model()->columnCount();
    const int rows = table_->model()->rowCount();
    for (QTableView* v : {top_, left_, corner_}) {
        for (int c = 0; c < columns; ++c)
            if (v->columnWidth(c) != table_->columnWidth(c))
                v->setColumnWidth(c, table_->columnWidth(c));
        for (int r = 0; r < rows; ++r)
            if (v->rowHeight(r) != table_->rowHeight(r)) v->setRowHeight(r, table_->rowHeight(r));
    }
    const QRect cells = table_->viewport()->geometry();
    // The strips are as tall as row 0 and as wide as column 0, and clipped to the viewport: a
    // 30-pixel row in a 20-pixel-high viewport gives a 20-pixel strip. An empty model gives
    // zero-size strips.
    const int rowHeight = rows > 0 ? table_->rowHeight(0) : 0;
    const int columnWidth = columns > 0 ? table_->columnWidth(0) : 0;
    top_->setGeometry(cells.x(), cells.y(), cells.width(), std::min(rowHeight, cells.height()));
    left_->setGeometry(cells.x(), cells.y(), std::min(columnWidth, cells.width()), cells.height());
    corner_->setGeometry(cells.x(), cells.y(), std::min(columnWidth, cells.width()),
                         std::min(rowHeight, cells.height()));
    // Sizes may have changed the scroll ranges, so the positions are copied again.
    top_->horizontalScrollBar()->setValue(table_->horizontalScrollBar()->value());
    left_->verticalScrollBar()->setValue(table_->verticalScrollBar()->value());
    // Raised in this order, the corner ends up above both strips.
    top_->raise();
    left_->raise();
    corner_->raise();
}

// Returns the first visible column whose right edge, measured in the top strip's scrolled
// viewport, is within kEdgeGrip of x, or -1: an edge at 100 matches x from 97 to 103.
int FrozenCells::edgeAt(int x) const {
    const int columns = table_->model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        if (table_->isColumnHidden(c)) continue;
        const int edge = top_->columnViewportPosition(c) + top_->columnWidth(c);
        if (std::abs(x - edge) <= kEdgeGrip) return c;
    }
    return -1;
}

// Only the pointers noted at the start are compared: while the table is taken down its
// children still get events, and the table may not be asked for anything then.
bool FrozenCells::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Size and layout changes of the table are only noted and passed on unfiltered.
    if (watched == table_ || watched == tableCells_) {
        if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::LayoutRequest)
            schedule();
        return false;
    }
    // The overlays scroll only with the table: a wheel over them turns the table's.
    if (type == QEvent::Wheel) {
        // Turning the table's scroll bars moves the strips through the connections made in the
        // constructor.
        if (tableCells_) QApplication::sendEvent(tableCells_, event);
        return true;
    }
    if (watched != topCells_) return false;
    switch (type) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            const int x = static_cast<int>(e->position().x());
            // Only the left button can grab an edge.
            const int c = e->button() == Qt::LeftButton ? edgeAt(x) : -1;
            if (c < 0) return false;
            dragged_ = c;
            dragStartX_ = x;
            dragStartWidth_ = table_->columnWidth(c);
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const int x = static_cast<int>(e->position().x());
            if (dragged_ >= 0) {
                // The width is the start width plus the pointer's travel, never below
                // kNarrowestColumn: 80 pixels dragged 50 to the left gives 30, and dragged 100 to
                // the left gives 5. The table's sectionResized then schedules the strips to
                // follow.
                table_->setColumnWidth(
                    dragged_, std::max(kNarrowestColumn, dragStartWidth_ + x - dragStartX_));
                return true;
            }
            // Only the cursor changes here; the move still goes on to the strip.
            if (edgeAt(x) >= 0)
                top_->viewport()->setCursor(Qt::SplitHCursor);
            else
                top_->viewport()->unsetCursor();
            return false;
        }
        case QEvent::MouseButtonRelease:
            // A release with no drag under way is passed on.
            if (dragged_ < 0) return false;
            dragged_ = -1;
            return true;
        default:
            return false;
    }
}

}  // namespace history
