/*
 * Shows a SheetGlance in a dialog: a heading with the student count, a bar chart of students per
 * grade, a six-column table of control points and a list of students at risk. The constructor
 * registers the window as a listener on the sheet, and the destructor removes it. Each data
 * change, and each return to Browse or Inactive, goes through refreshSoon, which merges the bursts
 * into one zero-delay timer. refresh then asks the source for a new SheetGlance, keeps it and
 * rebuilds every widget from it. A click on an at-risk line hands that line's grid row to onJump.
 */
#include "sheet/SheetGlanceWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "db/Dataset.h"

namespace sheet {

namespace {

// Always one decimal, so an average of 4 shows as "4.0".
QString oneDecimal(double v) {
    return QString::number(v, 'f', 1);
}

}  // namespace

SheetGlanceWindow::SheetGlanceWindow(db::Dataset& sheet, Source source, QWidget* parent)
    : QDialog(parent), sheet_(&sheet), source_(std::move(source)) {
    setObjectName(QStringLiteral("SheetGlanceWindow"));
    setWindowTitle(QStringLiteral("Ведомость в целом"));
    auto* layout = new QVBoxLayout(this);
    Heading = new QLabel(this);
    Heading->setObjectName(QStringLiteral("Heading"));
    layout->addWidget(Heading);

    // The chart has no parent until the QChartView below takes it; with animation off, each
    // refresh draws the new bars at once.
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Оценки"));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    // The single bar set holds one value per grade; refresh replaces these values together with
    // the axis categories, so bar k stays under category k.
    Grades = new QBarSet(QStringLiteral("Студентов"));
    auto* series = new QBarSeries;
    series->append(Grades);
    series->setLabelsVisible(true);
    chart->addSeries(series);
    gradeAxis_ = new QBarCategoryAxis;
    countAxis_ = new QValueAxis;
    // Refresh sets a range of four equal whole steps with five ticks, so every label falls on a
    // whole count.
    countAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(gradeAxis_, Qt::AlignBottom);
    chart->addAxis(countAxis_, Qt::AlignLeft);
    series->attachAxis(gradeAxis_);
    series->attachAxis(countAxis_);
    Chart = new QChartView(chart, this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setRenderHint(QPainter::Antialiasing);
    Chart->setMinimumHeight(220);

    Points = new QTableWidget(0, 6, this);
    Points->setObjectName(QStringLiteral("Points"));
    Points->setHorizontalHeaderLabels(
        {QStringLiteral("Контрольная точка"), QStringLiteral("Макс."), QStringLiteral("Среднее"),
         QStringLiteral("Разброс"), QStringLiteral("Выставлено"), QStringLiteral("Не выставлено")});
    Points->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Points->verticalHeader()->hide();
    Points->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    AtRisk = new QListWidget(this);
    AtRisk->setObjectName(QStringLiteral("AtRisk"));
    // One line per student (the whole of it in the tip): a sheet of hundreds at risk is
    // laid out at once, not line by line.
    AtRisk->setUniformItemSizes(true);
    // The "Никого." line carries no row data, so its variant is invalid and a click does nothing;
    // an unset onJump is ignored too.
    auto jump = [this](QListWidgetItem* item) {
        const QVariant row = item->data(Qt::UserRole);
        if (onJump && row.isValid()) onJump(row.toInt());
    };
    // A mouse click and an activation (Enter, or a double-click on some platforms) both lead to
    // the row.
    connect(AtRisk, &QListWidget::itemActivated, this, jump);
    connect(AtRisk, &QListWidget::itemClicked, this, jump);
    auto* riskTitle = new QLabel(QStringLiteral("Студенты под угрозой (щелчок — к строке):"), this);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(Chart);
    split->addWidget(Points);
    auto* riskBox = new QWidget(split);
    auto* riskLayout = new QVBoxLayout(riskBox);
    riskLayout->setContentsMargins(0, 0, 0, 0);
    riskLayout->addWidget(riskTitle);
    riskLayout->addWidget(AtRisk);
    split->addWidget(riskBox);
    layout->addWidget(split, 1);
    resize(760, 720);

    // The sheet must still exist when the window is destroyed, since the destructor calls
    // removeListener on it.
    sheet_->addListener(this);
    refresh();
}

SheetGlanceWindow::~SheetGlanceWindow() {
    if (sheet_) sheet_->removeListener(this);
}

void SheetGlanceWindow::datasetChanged(db::Dataset&) {
    refreshSoon();
}

void SheetGlanceWindow::stateChanged(db::Dataset& ds) {
    // A row is saved or given up when the sheet is back to browsing; a closed sheet
    // empties the window.
    if (ds.state() == db::DatasetState::Browse || ds.state() == db::DatasetState::Inactive)
        refreshSoon();
}

void SheetGlanceWindow::refreshSoon() {
    // Many saves in a row (a paste) are shown once, when the program is idle again.
    if (pending_) return;
    pending_ = true;
    // The timer is bound to this window, so it is dropped if the window goes first; pending_ is
    // cleared before refresh, so a change made during refresh schedules one more.
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        refresh();
    });
}

void SheetGlanceWindow::refresh() {
    // The source is called again on every refresh; glance_ keeps the result for glance().
    glance_ = source_();
    const SheetGlance& g = glance_;
    // Zero students reads as not open, whether the sheet is closed or simply has no rows.
    Heading->setText(g.students == 0 ? QStringLiteral("Ведомость не открыта.")
                                     : QStringLiteral("Студентов: %1.").arg(g.students));

    QStringList names;
    QList<qreal> counts;
    int top = 0;
    for (const SheetGlance::GradeCount& c : g.grades) {
        names << c.grade;
        counts << c.students;
        top = std::max(top, c.students);
    }
    // All old values are removed before the new ones are appended, so the set is as long as the
    // new category list.
    Grades->remove(0, Grades->count());
    Grades->append(counts);
    gradeAxis_->setCategories(names);
    // Whole numbers on at most five lines: more would not fit the chart's height.
    const int step = std::max(1, (top + 4) / 4);
    // top 0 gives step 1 and range 0..4; top 9 gives step (9+4)/4 = 3 and range 0..12 with ticks
    // 0, 3, 6, 9, 12; top 12 gives step 4 and range 0..16.
    countAxis_->setRange(0, step * 4);
    countAxis_->setTickCount(5);

    Points->setRowCount(static_cast<int>(g.points.size()));
    for (int r = 0; r < static_cast<int>(g.points.size()); ++r) {
        const SheetGlance::ControlPoint& p = g.points[static_cast<std::size_t>(r)];
        // A point with no marks has an average and spread left at 0 by compute, so a dash is shown
        // instead; Max uses the shortest form, so 20 shows as "20" and 12.5 as "12.5".
        const QString cells[] = {p.title,
                                 QString::number(p.max),
                                 p.marked ? oneDecimal(p.average) : QStringLiteral("—"),
                                 p.marked ? oneDecimal(p.spread) : QStringLiteral("—"),
                                 QString::number(p.marked),
                                 QString::number(p.missing)};
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Only the title column stays left-aligned; the five figure columns are right-aligned.
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Points->setItem(r, c, item);
        }
    }

    AtRisk->clear();
    for (const SheetGlance::AtRisk& a : g.atRisk) {
        const QString text =
            QStringLiteral("%1 — %2").arg(a.student, a.reasons.join(QStringLiteral("; ")));
        auto* item = new QListWidgetItem(text, AtRisk);
        item->setToolTip(text);
        // The row in the grid's order, read back by the jump handler.
        item->setData(Qt::UserRole, a.row);
    }
    if (g.atRisk.empty() && g.students > 0) new QListWidgetItem(QStringLiteral("Никого."), AtRisk);
}

}  // namespace sheet
