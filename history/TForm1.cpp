/*
 * Builds and runs the modal dialog that asks whether to delete grid rows. A lowered top panel
 * holds a drawn warning sign and two labels, a table in the middle lists the rows, and a lowered
 * bottom panel holds the Yes and No buttons. ConfirmDeleteRows fills the table from a DataGrid's
 * selected rows, with a title row and a narrow grey leading column. It then reports through
 * canDelete whether Yes was chosen. An event filter keeps the buttons centred, showEvent centres
 * the dialog on the primary screen, and construction plays a replaceable sound.
 */
#include "history/TForm1.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "history/FrozenCells.h"
#include "ui/DataGrid.h"

namespace {

// A yellow warning triangle with an exclamation mark, on a transparent ground.
QPixmap warningSign() {
    // The triangle spans (16,2), (30,29) and (2,29) on a 32-pixel square. The bar and dot are
    // centred at x = 16.
    QPixmap sign(32, 32);
    sign.fill(Qt::transparent);
    QPainter p(&sign);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30, 29);
    triangle.lineTo(2, 29);
    triangle.closeSubpath();
    p.fillPath(triangle, QColor(255, 215, 0));
    p.setPen(QPen(Qt::black, 1.5));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(14.5, 10, 3, 11));
    p.drawEllipse(QRectF(14.5, 23, 3, 3));
    return sign;
}

// A fixed height keeps both panels at their size, so only the table grows with the window.
QFrame* loweredPanel(QWidget* parent, int height) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedHeight(height);
    return panel;
}

}  // namespace

// A function-local static returned by reference, so a caller can replace it or empty it. The
// constructor skips an empty one.
std::function<void()>& TForm1::exclamationSound() {
    static std::function<void()> sound = [] { QApplication::beep(); };
    return sound;
}

TForm1::TForm1(QWidget* parent) : QDialog(parent) {
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Предупреждение..."));
    // a resizable tool window without title-bar buttons
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumSize(550, 250);
    resize(696, 250);

    // The pixel size keeps the labels the same height whatever the screen's DPI.
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPixelSize(13);

    Panel1 = loweredPanel(this, 54);
    Panel1->setObjectName("Panel1");
    Warning_Image = new QLabel(Panel1);
    Warning_Image->setObjectName("Warning_Image");
    Warning_Image->setFixedSize(32, 32);
    Warning_Image->setPixmap(warningSign());
    Count_Lbl = new QLabel(QStringLiteral("Количество удаляемых записей:"), Panel1);
    Count_Lbl->setObjectName("Count_Lbl");
    Count_Lbl->setFont(courier);
    Qst_Lbl = new QLabel(QStringLiteral("Вы действительно хотите удалить эти записи?"), Panel1);
    Qst_Lbl->setObjectName("Qst_Lbl");
    Qst_Lbl->setFont(courier);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(Count_Lbl);
    labels->addWidget(Qst_Lbl);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 4, 8, 4);
    top->addWidget(Warning_Image);
    top->addSpacing(8);
    top->addLayout(labels, 1);

    // Starts at 2 by 2, a title row and one data row. ConfirmDeleteRows sets the real counts.
    StringGrid = new QTableWidget(2, 2, this);
    StringGrid->setObjectName("StringGrid");
    StringGrid->horizontalHeader()->hide();
    StringGrid->verticalHeader()->hide();
    StringGrid->verticalHeader()->setDefaultSectionSize(18);
    StringGrid->setShowGrid(true);
    StringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Column 0 is the narrow grey leading column, holding no text.
    StringGrid->setColumnWidth(0, 11);
    // Must run after the table exists, because it creates the items of row 0 and column 0.
    markFixedCells();
    // The titles and the leading column stay while the rows scroll; columns are resized by
    // their edges in the title row.
    new history::FrozenCells(StringGrid);

    Panel2 = loweredPanel(this, 39);
    Panel2->setObjectName("Panel2");
    Btns_Pnl = new QWidget(Panel2);
    Btns_Pnl->setObjectName("Btns_Pnl");
    BitBtn1 = new QPushButton(QStringLiteral("Да"), Btns_Pnl);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = new QPushButton(QStringLiteral("Нет"), Btns_Pnl);
    BitBtn2->setObjectName("BitBtn2");
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        b->setCursor(Qt::PointingHandCursor);
        // With autoDefault off, only BitBtn1 answers Enter, even when BitBtn2 has focus.
        b->setAutoDefault(false);
    }
    BitBtn1->setDefault(true);  // Enter; Esc is the dialog's own "no"
    auto* buttons = new QHBoxLayout(Btns_Pnl);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    Btns_Pnl->adjustSize();
    // Centres the buttons vertically in the 39-pixel panel. A 25-pixel-high row sits at y = (39 -
    // 25) / 2 = 7.
    Btns_Pnl->move(0, (39 - Btns_Pnl->height()) / 2);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Routes Panel2's resize events to eventFilter, which recentres the buttons.
    Panel2->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    // The stretch factor 1 gives all extra height to the table.
    layout->addWidget(StringGrid, 1);
    layout->addWidget(Panel2);

    if (exclamationSound()) exclamationSound()();
}

// Greys every cell of row 0 and column 0, creating items where none exist. Leaving only
// ItemIsEnabled makes them neither selectable nor editable. It must be called again whenever rows
// or columns are added.
void TForm1::markFixedCells() {
    for (int r = 0; r < StringGrid->rowCount(); ++r) {
        for (int c = 0; c < StringGrid->columnCount(); ++c) {
            if (r > 0 && c > 0) continue;
            QTableWidgetItem* item = StringGrid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                StringGrid->setItem(r, c, item);
            }
            item->setBackground(QColor(192, 192, 192));
            item->setFlags(Qt::ItemIsEnabled);
        }
    }
}

// The buttons stay in the middle of the bottom panel whatever the window's width.
void TForm1::centreButtons() {
    // For example, with a 700-pixel panel and 160-pixel buttons, x = 350 - 80 = 270.
    Btns_Pnl->move(Panel2->width() / 2 - Btns_Pnl->width() / 2, Btns_Pnl->y());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel2 && event->type() == QEvent::Resize) centreButtons();
    // Returns the base result, so the panel still gets its resize event.
    return QDialog::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // For a 696 by 250 dialog on an available area centred at (960, 520), the top-left lands at
    // (612, 395).
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect desk = screen->availableGeometry();
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }
}

namespace history {

// With no selected rows it returns at once, leaving canDelete as it was.
void ConfirmDeleteRows(ui::DataGrid& grid, int mainWindowWidth, bool& canDelete) {
    std::vector<db::Bookmark> rows = grid.selectedRows();
    if (rows.empty()) return;
    TForm1 form;
    QTableWidget* list = form.StringGrid;
    // One extra column for the leading grey column, so grid column i shows in table column i + 1.
    list->setColumnCount(grid.columnCount() + 1);
    // The extra 5 pixels are added to the main window's width.
    form.resize(mainWindowWidth + 5, form.height());
    for (int i = 0; i < grid.columnCount(); ++i) {
        const ui::DataGridColumn* c = grid.column(i);
        // A hidden column keeps its table column, but that column gets no title and no values.
        if (!c->visible()) continue;
        list->setItem(0, i + 1, new QTableWidgetItem(c->title()));
        list->setColumnWidth(i + 1, c->width());
    }
    // One extra row for the titles, so selected row r fills table row r + 1.
    list->setRowCount(static_cast<int>(rows.size()) + 1);
    db::Dataset* ds = grid.dataset();
    // With no dataset, the data rows stay empty and only the titles show.
    for (std::size_t r = 0; ds && r < rows.size(); ++r) {
        // Moves the dataset's current row, so each column's field reads the selected row.
        ds->gotoBookmark(rows[r]);
        for (int i = 0; i < grid.columnCount(); ++i) {
            const ui::DataGridColumn* c = grid.column(i);
            if (!c->visible()) continue;
            const db::Field* f = c->field();
            auto* item =
                new QTableWidgetItem(f ? QString::fromStdString(f->asString()) : QString());
            list->setItem(static_cast<int>(r) + 1, i + 1, item);
        }
    }
    // Repeated because the table's new rows and columns have no grey items yet.
    form.markFixedCells();
    // With 3 selected rows the label reads "Количество удаляемых записей:[3].".
    form.Count_Lbl->setText(QStringLiteral("Количество удаляемых записей:[%1].").arg(rows.size()));
    form.Qst_Lbl->setText(QStringLiteral("Вы действительно хотите удалить эти записи?"));
    // Only Yes leads to Accepted. No, Esc and closing the window all set false.
    canDelete = form.exec() == QDialog::Accepted;
}

}  // namespace history
