// The program over FreeTDS and qor28-server against the same program on the embedded
// engine: the same demo sheets on the screen, and the same statements sent for the same
// session.
#include <QFile>
#include <QRegularExpression>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "tests/sheet/SavingFixture.h"

namespace sheettest {
namespace {

using testsupport::Backend;

// What the main grid shows: the titles, then every row's cells.
QStringList screen(const ui::DataGrid* grid) {
    QStringList lines;
    QStringList titles;
    for (int c = 0; c < grid->columnCount(); ++c) titles << grid->column(c)->title();
    lines << titles.join('|');
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c) cells << grid->cellText(r, c);
        lines << cells.join('|');
    }
    return lines;
}

// The demo opened over FreeTDS first, then (the bootstrap file naming the database file
// again) signed in anew on the embedded engine, the same database under both.
class BackendAgreement : public Saving {
  public:
    BackendAgreement() { demoBackend = Backend::FreeTds; }

  protected:
    void signInAgainOn(Backend other) {
        site->useBackend(other);
        createForm();
    }
};

TEST_F(BackendAgreement, AGroupAndAStreamSheetLookTheSameOnBothBackends) {
    auto groupSheet = [&] {
        openSheet();
        return screen(form->KXDBGridEh1);
    };
    auto streamSheet = [&] {
        chooseUpToDiscipline(11, "Компьютерные сети {5}");
        pickText(form->DBLookupComboBox9, "Поток 101");
        pickKey(form->DBLookupComboBox2, std::int64_t{2});
        pickText(form->DBLookupComboBox3, "Ведомость");
        return screen(form->KXDBGridEh1);
    };
    ASSERT_EQ(dm.ADO_ZOL.kind(), db::Connection::Kind::Odbc);
    const QStringList groupOverFreeTds = groupSheet();
    const QStringList streamOverFreeTds = streamSheet();
    EXPECT_NO_MESSAGE(log);

    signInAgainOn(Backend::Embedded);
    ASSERT_EQ(dm.ADO_ZOL.kind(), db::Connection::Kind::Embedded);
    const QStringList group = groupSheet();
    const QStringList stream = streamSheet();
    EXPECT_NO_MESSAGE(log);

    ASSERT_GT(group.size(), 10);
    ASSERT_GT(stream.size(), 10);
    EXPECT_EQ(groupOverFreeTds, group);
    EXPECT_EQ(streamOverFreeTds, stream);
}

// One teacher's session on a fresh demo, with the statement trace on from the start:
// sign in, open the ИС-24-1 sheet of Базы данных, type one mark and save it.
class TracedSession : public Saving {
  public:
    TracedSession(Backend b, const QString& trace) {
        demoBackend = b;
        ::setenv("QOR28_SQL_TRACE", trace.toLocal8Bit().constData(), 1);
    }
    ~TracedSession() override { ::unsetenv("QOR28_SQL_TRACE"); }
    void TestBody() override {}

    void run() {
        SetUp();
        if (!HasFatalFailure()) saveOneMark();
        TearDown();
    }

  private:
    void saveOneMark() {
        openSheet();
        ASSERT_TRUE(sheet().locate("student", db::Value(std::string("Кусаинов Алихан Ерболович"))));
        ASSERT_TRUE(type("m3", "21"));
        form->SpeedButton2->click();
        EXPECT_NO_MESSAGE(log);
        EXPECT_EQ(readOne("SELECT CAST(m3 AS int) FROM mark_mag WHERE id_mark_mag = " +
                          std::to_string(sheet().field("id_mark_mag").asInteger())),
                  "21");
    }
};

QStringList traceOf(Backend b, const testsupport::TempFolder& where) {
    const QString path = where.file(QString::fromStdString(testsupport::backendName(b) + ".sql"));
    {
        TracedSession session(b, path);
        session.run();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The time of day of the save differs from one run to the other; days are kept.
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QRegularExpression("T(?!00:00:00\\.000')\\d\\d:\\d\\d:\\d\\d\\.\\d{3}'"),
                 "T<time>'");
    return text.split('\n');
}

TEST(TracedSessions, OneSessionSendsTheSameStatementsOnBothBackends) {
    testsupport::TempFolder traces;
    const QStringList embedded = traceOf(Backend::Embedded, traces);
    const QStringList overFreeTds = traceOf(Backend::FreeTds, traces);
    ASSERT_GT(embedded.count("GO"), 20);
    EXPECT_EQ(overFreeTds.count("GO"), embedded.count("GO"));
    for (qsizetype i = 0; i < std::max(embedded.size(), overFreeTds.size()); ++i) {
        ASSERT_EQ(overFreeTds.value(i), embedded.value(i)) << "line " << i + 1;
    }
}

}  // namespace
}  // namespace sheettest
