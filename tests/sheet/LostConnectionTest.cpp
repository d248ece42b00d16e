// The main window over FreeTDS when the network lets it down: the program reaches
// qor28-server through a link the test can break. A save that loses its connection says
// so once in Russian, keeps the typed values in the grid and writes nothing; the next
// save opens the connection again with the same login and writes the row with its
// history; closing the window with unsaved values while the server is away asks first.

#include <QDate>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>

#include "Demo.h"
#include "tests/sheet/SavingFixture.h"
#include "tests/support/LinkProxy.h"
#include "tests/support/TdsServerProcess.h"
#include "ui/ConnectionNotice.h"
#include "ui/TForm4.h"

namespace sheettest {
namespace {

namespace demo = server::qor::demo;

class LostConnection : public Saving {
  protected:
    void SetUp() override {
        demoBackend = testsupport::Backend::FreeTds;
        Saving::SetUp();
        if (HasFatalFailure()) return;
        // Signed in again, this time through the link.
        link = std::make_unique<testsupport::LinkProxy>(site->server()->port());
        server::qor::writeBootstrap((folder.path() + QStringLiteral("/Data/QOR")).toStdString(),
                                    demo::bootLogin, demo::bootPassword, link->dataSource(), "QOR");
        createForm();
        ui::ConnectionNotice::reset();
    }
    void TearDown() override {
        Saving::TearDown();
        link.reset();
    }

    // The student's row with a mark typed into m2 (not saved yet).
    void typeMark(const QString& text) {
        openSheet();
        ASSERT_TRUE(sheet().locate("student", db::Value(std::string("Кусаинов Алихан Ерболович"))));
        id = sheet().field("id_mark_mag").asInteger();
        before = readOne("SELECT m2 FROM mark_mag WHERE id_mark_mag = " + std::to_string(id));
        markHistoryStart();
        ASSERT_TRUE(type("m2", text));
    }
    std::string storedMark() {
        return readOne("SELECT m2 FROM mark_mag WHERE id_mark_mag = " + std::to_string(id));
    }

    std::unique_ptr<testsupport::LinkProxy> link;
    std::int64_t id = 0;
    std::string before;
};

TEST_F(LostConnection, SaveSaysOnceThatTheConnectionWentKeepsTheMarkAndTheNextSaveWritesIt) {
    typeMark(QStringLiteral("15"));
    link->dropAll();
    form->SpeedButton2->click();
    ASSERT_EQ(log.messages.size(), 1) << log.texts().join('|').toStdString();
    EXPECT_EQ(log.messages[0].text, ui::ConnectionNotice::lostText());
    EXPECT_EQ(sheet().state(), db::DatasetState::Edit);
    EXPECT_EQ(shown("m2"), QStringLiteral("15"));
    EXPECT_TRUE(form->SpeedButton2->isEnabled());
    EXPECT_EQ(storedMark(), before);
    EXPECT_TRUE(historyOf(id).isEmpty());

    // The teacher saves again: the program connects again, with the same login, and the
    // row goes with its history.
    log.messages.clear();
    ui::ConnectionNotice::reset();
    form->SpeedButton2->click();
    EXPECT_TRUE(log.messages.isEmpty()) << log.texts().join('|').toStdString();
    EXPECT_EQ(sheet().state(), db::DatasetState::Browse);
    EXPECT_EQ(storedMark(), "15");
    EXPECT_FALSE(historyOf(id).isEmpty());
    EXPECT_EQ(dm.ADO_ZOL.reconnections(), 1);
    for (const QString& row : historyOf(id))
        EXPECT_TRUE(row.endsWith("| a.ivanova")) << row.toStdString();
}

TEST_F(LostConnection, ServerAwayForLongerGivesOneNoticePerActionAndClosingAsksFirst) {
    typeMark(QStringLiteral("16"));
    link->setRefusing(true);
    link->dropAll();
    form->SpeedButton2->click();
    ASSERT_EQ(log.messages.size(), 1) << log.texts().join('|').toStdString();
    // The next action a moment later: still away, said once more.
    ui::ConnectionNotice::reset();
    form->SpeedButton2->click();
    ASSERT_EQ(log.messages.size(), 2) << log.texts().join('|').toStdString();
    EXPECT_EQ(log.messages[1].text, ui::ConnectionNotice::lostText());
    EXPECT_EQ(shown("m2"), QStringLiteral("16"));

    // Closing asks before the typed value goes; "No" keeps the window and the value.
    QMessageBox::StandardButton answer = QMessageBox::No;
    ui::MessageService::setResponder([&](const ui::Message& m) {
        log.messages.append(m);
        return answer;
    });
    EXPECT_FALSE(form->close());
    ASSERT_FALSE(log.messages.isEmpty());
    EXPECT_EQ(log.messages.back().icon, QMessageBox::Warning);
    EXPECT_TRUE(log.messages.back().buttons.testFlag(QMessageBox::Yes));
    EXPECT_EQ(shown("m2"), QStringLiteral("16"));
    answer = QMessageBox::Yes;
    EXPECT_TRUE(form->close());
    EXPECT_EQ(storedMark(), before);
    link->setRefusing(false);
}

// Dating the whole sheet over a slow link shows its progress and stops between two rows
// when the teacher presses "Прервать"; running it again dates the rest.
TEST_F(LostConnection, DateForAllStoppedHalfWayGoesOnWhenRunAgain) {
    openSheet();
    QList<std::int64_t> admitted;
    for (sheet().first(); !sheet().eof(); sheet().next())
        if (sheet().field("primech").asString() == "д")
            admitted << sheet().field("id_mark_mag").asInteger();
    ASSERT_GE(admitted.size(), 4);
    QDate day = QDate::currentDate().addDays(-1);
    auto dated = [&] {
        const std::string dayText = day.toString("dd.MM.yyyy").toStdString();
        int n = 0;
        for (std::int64_t row : admitted)
            n +=
                readOne("SELECT CONVERT(varchar(10), p36, 104) FROM mark_mag WHERE id_mark_mag = " +
                        std::to_string(row)) == dayText;
        return n;
    };
    ASSERT_EQ(dated(), 0);
    form->DateTimePicker1->setDate(day);
    log.messages.clear();
    ui::MessageService::setResponder([&](const ui::Message& m) {
        log.messages.append(m);
        return QMessageBox::Yes;
    });

    // Each row costs a few round trips of 40 ms: the stop comes long before the end.
    link->setSettings({.oneWayDelay = std::chrono::milliseconds(20)});
    QStringList progress;
    QTimer::singleShot(150, form.get(), [&] {
        for (ui::TForm4* notice : form->findChildren<ui::TForm4*>()) {
            if (!notice->isVisible()) continue;
            progress << notice->Label1->text();
            if (auto* stop = notice->findChild<QPushButton*>(QStringLiteral("CancelButton")))
                stop->click();
        }
    });
    form->SpeedButton1->click();
    link->setSettings({});
    ASSERT_EQ(progress.size(), 1);
    EXPECT_TRUE(progress[0].startsWith(QStringLiteral("Обновлено: "))) << progress[0].toStdString();
    const int first = dated();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, admitted.size());
    EXPECT_EQ(sheet().state(), db::DatasetState::Browse);
    EXPECT_FALSE(sheet().controlsDisabled());

    // Run again: it goes on to where a run that was never stopped ends (the demo sheet
    // has a row the save rules refuse, where every run ends with that row's message).
    form->SpeedButton1->click();
    const int resumed = dated();
    EXPECT_GT(resumed, first);
    day = day.addDays(-1);
    form->DateTimePicker1->setDate(day);
    form->SpeedButton1->click();
    EXPECT_EQ(resumed, dated());
    for (const ui::Message& m : log.messages) EXPECT_NE(m.text, ui::ConnectionNotice::lostText());
}

}  // namespace
}  // namespace sheettest
