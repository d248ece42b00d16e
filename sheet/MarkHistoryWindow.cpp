/*
 * Shows the logged changes of one mark row in a read-only dialog. The constructor builds the
 * widgets. read() then runs the history statement once and turns each row into an Entry, taking
 * the field name out of its sentence. The filter choices are built from those names, and fill()
 * redraws the table from entries_ for the chosen field_. showField() and the combo box both end in
 * fill(), and readable_ decides whether the table is filled or Notice keeps the read error.
 */
#include "sheet/MarkHistoryWindow.h"

#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include "db/Connection.h"
#include "db/Error.h"

namespace sheet {

namespace {

// Day.month.year hours:minutes:seconds, with every part but the year padded to two digits, so day
// 5 shows as 05; a NULL gives empty text.
QString dateTimeText(const db::Value& v) {
    if (db::isNull(v)) return {};
    const db::CivilTime c = db::civil(db::toDateTime(v));
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(c.day, 2, 10, QChar(u'0'))
        .arg(c.month, 2, 10, QChar(u'0'))
        .arg(c.year)
        .arg(c.hour, 2, 10, QChar(u'0'))
        .arg(c.minute, 2, 10, QChar(u'0'))
        .arg(c.second, 2, 10, QChar(u'0'));
}

QString text(const db::Value& v) {
    return QString::fromStdString(db::toText(v));
}

}  // namespace

// rowId is written in as digits; entries with the same u_date are ordered by the newer log id
// first.
std::string MarkHistoryWindow::statement(std::int64_t rowId) {
    return "SELECT u_date, QOR_User, comp, descr FROM QOR_LOG WHERE [table] = 'mark_mag' AND "
           "row_id = " +
           std::to_string(rowId) + " ORDER BY u_date DESC, id_qor_log DESC";
}

QString MarkHistoryWindow::fieldOf(const QString& sentence) {
    // Matches only at the start of the sentence: one beginning `Поле "p36"` gives p36. A sentence
    // beginning any other way gives empty text, so its entry shows only under all fields.
    static const QRegularExpression field(QStringLiteral("^Поле \"([^\"]+)\""));
    const QRegularExpressionMatch m = field.match(sentence);
    return m.hasMatch() ? m.captured(1) : QString();
}

MarkHistoryWindow::MarkHistoryWindow(db::Connection& connection, std::int64_t rowId,
                                     const QString& student,
                                     const std::vector<std::pair<QString, QString>>& titles,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("MarkHistoryWindow"));
    setWindowTitle(QStringLiteral("История оценки — %1").arg(student));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(
        QStringLiteral("Изменения строки студента %1, новые сверху.").arg(student), this);
    layout->addWidget(heading);
    // Notice and Rows must exist before read(), which writes a read error into Notice.
    FieldFilter = new QComboBox(this);
    FieldFilter->setObjectName(QStringLiteral("FieldFilter"));
    layout->addWidget(FieldFilter);
    Notice = new QLabel(this);
    Notice->setObjectName(QStringLiteral("Notice"));
    Notice->setWordWrap(true);
    layout->addWidget(Notice);
    Rows = new QTableWidget(0, 4, this);
    Rows->setObjectName(QStringLiteral("Rows"));
    Rows->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Кто"),
                                     QStringLiteral("Рабочее место"),
                                     QStringLiteral("Что изменилось")});
    Rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    Rows->verticalHeader()->hide();
    Rows->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Rows, 1);
    resize(900, 420);

    // entries_ must be filled before the filter list below is built from it.
    read(connection, rowId);
    // The choice of a field: the fields the history names, titled as the sheet shows them.
    FieldFilter->addItem(QStringLiteral("Все поля"), QString());
    // Field names are kept in order of first appearance, so the most recently changed field comes
    // first. A name matching a pair case-insensitively is shown as "title (field)", and the last
    // matching pair wins.
    QStringList seen;
    for (const Entry& e : entries_)
        if (!e.field.isEmpty() && !seen.contains(e.field)) seen << e.field;
    for (const QString& f : seen) {
        QString shown = f;
        for (const auto& [name, title] : titles)
            if (name.compare(f, Qt::CaseInsensitive) == 0 && !title.isEmpty())
                shown = QStringLiteral("%1 (%2)").arg(title, f);
        FieldFilter->addItem(shown, f);
    }
    FieldFilter->setEnabled(readable_);
    // The item data is the raw field name, or empty for all fields, which showField takes as no
    // filter.
    connect(FieldFilter, &QComboBox::currentIndexChanged, this,
            [this](int i) { showField(FieldFilter->itemData(i).toString()); });
    fill();
}

void MarkHistoryWindow::read(db::Connection& connection, std::int64_t rowId) {
    db::Dataset query(&connection);
    query.setSql(statement(rowId));
    try {
        query.open();
        for (query.first(); !query.eof(); query.next()) {
            Entry e;
            e.when = dateTimeText(query.field(0).value());
            e.who = text(query.field(1).value());
            e.workstation = text(query.field(2).value());
            e.sentence = text(query.field(3).value());
            e.field = fieldOf(e.sentence);
            entries_.push_back(std::move(e));
        }
        readable_ = true;
    } catch (const db::Error& e) {
        // A server without the history, or one that keeps it from this login.
        Notice->setText(QStringLiteral("История изменений на этом сервере недоступна: %1")
                            .arg(QString::fromUtf8(e.what())));
        readable_ = false;
    }
}

QString MarkHistoryWindow::problem() const {
    // Notice holds the error only when the read failed; otherwise it holds the entry count, which
    // is not returned.
    return readable_ ? QString() : Notice->text();
}

void MarkHistoryWindow::showField(const QString& field) {
    field_ = field;
    const int i = FieldFilter->findData(field);
    // Setting the index fires currentIndexChanged and so calls showField again; that nested call
    // finds the index already current and only refills.
    if (i >= 0 && FieldFilter->currentIndex() != i) FieldFilter->setCurrentIndex(i);
    fill();
}

void MarkHistoryWindow::fill() {
    Rows->setRowCount(0);
    // When the read failed, the table is left empty and disabled, and Notice keeps the error
    // because it is not overwritten.
    if (!readable_) {
        Rows->setEnabled(false);
        return;
    }
    int shown = 0;
    for (const Entry& e : entries_) {
        if (!field_.isEmpty() && e.field != field_) continue;
        Rows->insertRow(shown);
        const QString cells[] = {e.when, e.who, e.workstation, e.sentence};
        for (int c = 0; c < 4; ++c) Rows->setItem(shown, c, new QTableWidgetItem(cells[c]));
        ++shown;
    }
    Rows->resizeColumnsToContents();
    // The nothing-recorded message depends on all entries, while the count is of the rows that
    // pass the filter.
    Notice->setText(entries_.empty() ? QStringLiteral("Изменений этой строки не записано.")
                                     : QStringLiteral("Записей: %1.").arg(shown));
}

}  // namespace sheet
