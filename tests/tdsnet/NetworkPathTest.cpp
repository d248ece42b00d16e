// The dataset layer through FreeTDS and a slow, breakable link to qor28-server: how many
// requests a save costs, and what a lost connection, a server that went away and a
// server that stopped answering leave behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

#include "TdsNetSupport.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "tests/support/LinkProxy.h"

namespace tdsnettest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The failure `f` raises, or an error saying it raised none.
db::Error failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::Error& e) {
        return e;
    }
    return db::Error("(no error)");
}

class NetworkPathTest : public testing::Test {
  protected:
    NetworkPathTest()
        : server(makeDatabase(scratch.path())), link(server.port(), {.oneWayDelay = 2ms}) {}

    void connect() { conn.open(link.connectionString(kLogin, kPassword)); }

    // A statement's first value, read past the link on a connection of its own.
    db::Value scalar(const std::string& sql) {
        db::Connection direct;
        direct.open(server.connectionString(kLogin, kPassword));
        return direct.execute(sql).resultSets.at(0).rows.at(0).at(0);
    }
    std::string nameOf(int id) {
        return std::get<std::string>(
            scalar("SELECT name FROM student WHERE id = " + std::to_string(id)));
    }
    std::int64_t notes() { return std::get<std::int64_t>(scalar("SELECT COUNT(*) FROM note")); }

    // Saves a new name for student 1 as the grade sheet saves a mark: the write-back and
    // one history row per entry of `history`, in one unit. `inUnit` runs after the
    // history rows were handed over, before the commit.
    void saveName(const std::string& name, const std::vector<std::string>& history,
                  const std::function<void()>& inUnit = {}) {
        if (!sheet) {
            sheet = std::make_unique<db::Dataset>(&conn);
            sheet->setSql("SELECT id, name FROM student ORDER BY id");
            sheet->setKeyField("id");
            sheet->open();
        }
        sheet->first();
        sheet->edit();
        sheet->field("name").setValue(name);
        // The next post of the same row (after a failure) hands the same history over
        // again; `inUnit` breaks the first attempt only.
        auto once = std::make_shared<std::function<void()>>(inUnit);
        sheet->beforeCommit = [this, history, once](db::Dataset&) {
            for (const std::string& statement : history) conn.executeDeferred(statement);
            if (*once) std::exchange(*once, nullptr)();
        };
        sheet->post();
    }

    Scratch scratch;
    testsupport::TdsServerProcess server;
    testsupport::LinkProxy link;
    db::Connection conn;
    std::unique_ptr<db::Dataset> sheet;
};

std::vector<std::string> historyRows(int count) {
    std::vector<std::string> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back("INSERT INTO note (student, body) VALUES (1, N'поле " + std::to_string(i) +
                       " изменено')");
    return rows;
}

TEST_F(NetworkPathTest, LinkDelaysEveryRoundTripAndCountsTheRequests) {
    connect();
    std::uint64_t before = link.requests();
    link.setSettings({.oneWayDelay = 15ms});
    auto start = Clock::now();
    for (int i = 0; i < 3; ++i) conn.execute("SELECT 1");
    auto elapsed = Clock::now() - start;
    EXPECT_EQ(link.requests() - before, 3u);
    // Three round trips of at least twice the one-way delay each.
    EXPECT_GE(elapsed, 90ms);
    // The server counted what the link counted (login and prelogin included).
    std::uint64_t total = link.requests();
    conn.close();
    std::vector<std::string> closed;
    for (int i = 0; i < 100 && closed.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        closed = logLines(server, "closed: login 'tester'");
    }
    ASSERT_EQ(closed.size(), 1u) << server.log();
    // The endpoint counts requests after the login; the link counts the prelogin and
    // the login too.
    EXPECT_NE(closed[0].find(std::to_string(total - 2) + " request"), std::string::npos)
        << closed[0] << " / link: " << total;
}

TEST_F(NetworkPathTest, SaveWithHistoryTakesTwoRequestsAndTracesEveryStatement) {
    std::string trace = (scratch.path() / "trace.sql").string();
    ::setenv("QOR28_SQL_TRACE", trace.c_str(), 1);
    connect();
    ::unsetenv("QOR28_SQL_TRACE");
    saveName("Иванов Иван", {});  // the sheet opened, nothing changed: nothing sent
    std::uint64_t before = link.requests();
    saveName("Иванова Ирина", historyRows(3));
    EXPECT_EQ(link.requests() - before, 2u);
    EXPECT_EQ(nameOf(1), "Иванова Ирина");
    EXPECT_EQ(notes(), 3);

    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    const std::string expected =
        "BEGIN TRANSACTION\nGO\n"
        "-- ?1 = N'Иванова Ирина'\n-- ?2 = 1\n-- ?3 = N'Иванов Иван'\n"
        "UPDATE [student] SET [name] = ? WHERE [id] = ? AND [name] = ?\nGO\n"
        "INSERT INTO note (student, body) VALUES (1, N'поле 1 изменено')\nGO\n"
        "INSERT INTO note (student, body) VALUES (1, N'поле 2 изменено')\nGO\n"
        "INSERT INTO note (student, body) VALUES (1, N'поле 3 изменено')\nGO\n"
        "COMMIT TRANSACTION\nGO\n";
    EXPECT_NE(text.str().find(expected), std::string::npos) << text.str();
}

// Wherever the unit breaks, the row and its history are saved together or not at all,
// the typed value stays in the dataset, and the next save (on a new connection when
// the old one was lost) writes both.
TEST_F(NetworkPathTest, BrokenSaveLeavesRowAndHistoryTogetherOrNeither) {
    struct Case {
        const char* what;
        std::function<void(testsupport::LinkProxy&)> before;  // before the save
        std::function<void(testsupport::LinkProxy&)> inUnit;  // after the write, before the commit
        std::vector<std::string> history;
        bool lost;  // the connection is gone afterwards
    };
    const std::vector<Case> cases = {
        {"dropped before the write",
         [](testsupport::LinkProxy& l) { l.dropAll(); },
         {},
         historyRows(2),
         true},
        {"dropped between the write and the history",
         {},
         [](testsupport::LinkProxy& l) { l.dropAll(); },
         historyRows(2),
         true},
        {"dropped while the commit waits on a stalled link",
         {},
         [](testsupport::LinkProxy& l) {
             l.setStalled(true);
             std::thread([&l] {
                 std::this_thread::sleep_for(300ms);
                 l.dropAll();
                 l.setStalled(false);
             }).detach();
         },
         historyRows(2),
         true},
        {"a history row the server refuses",
         {},
         {},
         {"INSERT INTO note (student, body) VALUES (1, N'первая')",
          "INSERT INTO no_such_table (x) VALUES (1)"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn.close();
        sheet.reset();
        connect();
        saveName("Иванов Иван", {});
        std::int64_t notesBefore = notes();
        int reconnections = conn.reconnections();
        if (c.before) c.before(link);
        db::Error e = failureOf([&] {
            saveName("Сидоров Семён", c.history, [&] {
                if (c.inUnit) c.inUnit(link);
            });
        });
        EXPECT_EQ(db::isConnectionFailure(e), c.lost) << e.what();
        EXPECT_EQ(sheet->state(), db::DatasetState::Edit);
        EXPECT_EQ(sheet->field("name").asString(), "Сидоров Семён");
        // The server rolls back what a lost connection held; give it the moment it needs
        // to notice.
        for (int i = 0; i < 50 && nameOf(1) != "Иванов Иван"; ++i)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(nameOf(1), "Иванов Иван");
        EXPECT_EQ(notes(), notesBefore);

        if (!c.lost) {
            // A refusal stays a refusal; the connection is still the same.
            EXPECT_EQ(conn.reconnections(), reconnections);
            sheet->cancel();
            continue;
        }
        // The next action goes on, on a new connection, and saves the row with its
        // history.
        sheet->post();
        EXPECT_EQ(conn.reconnections(), reconnections + 1);
        EXPECT_EQ(nameOf(1), "Сидоров Семён");
        EXPECT_EQ(notes(), notesBefore + static_cast<std::int64_t>(c.history.size()));
        sheet->first();
        sheet->edit();
        sheet->field("name").setValue("Иванов Иван");
        sheet->beforeCommit = nullptr;
        sheet->post();
    }
}

TEST_F(NetworkPathTest, ServerAwayForLongerFailsEachActionOnceThenReconnects) {
    connect();
    conn.execute("SELECT 1");
    link.setRefusing(true);
    link.dropAll();
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto start = Clock::now();
        db::Error e = failureOf([&] { conn.execute("SELECT 1"); });
        EXPECT_TRUE(db::isConnectionFailure(e)) << e.sqlState() << " " << e.what();
        // Refused at once, not after the driver's login time-out.
        EXPECT_LT(Clock::now() - start, 10s);
    }
    link.setRefusing(false);
    EXPECT_EQ(std::get<std::int64_t>(conn.execute("SELECT 7").resultSets.at(0).rows.at(0).at(0)),
              7);
    EXPECT_GE(conn.reconnections(), 1);
}

TEST_F(NetworkPathTest, RequestToAStalledServerTimesOutAndTheConnectionGoesOn) {
    connect();
    conn.execute("SELECT 1");
    link.setStalled(true);
    auto start = Clock::now();
    db::Error e = failureOf([&] { conn.execute("SELECT 1", {}, 1); });
    auto waited = Clock::now() - start;
    link.setStalled(false);
    EXPECT_TRUE(db::isConnectionFailure(e)) << e.sqlState() << " " << e.what();
    // Bounded by the time-out (and the driver's wait for the cancel's answer), not by
    // the server.
    EXPECT_LT(waited, 15s);
    EXPECT_EQ(std::get<std::int64_t>(conn.execute("SELECT 8").resultSets.at(0).rows.at(0).at(0)),
              8);
}

}  // namespace
}  // namespace tdsnettest
