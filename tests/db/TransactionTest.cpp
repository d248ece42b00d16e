// Units of work on the server: nesting counted on the client, and a transaction the
// server ended on its own (an error under XACT_ABORT, a deadlock victim) never lets a
// later write run outside it.

#include <gtest/gtest.h>

#include "TestDatabase.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "db/TransactionNesting.h"

using namespace dbtest;
using db::Value;

namespace {

TEST(TransactionNesting, OnlyTheOutermostUnitReachesTheServer) {
    db::TransactionNesting n;
    EXPECT_TRUE(n.begin());
    EXPECT_FALSE(n.begin());
    EXPECT_FALSE(n.commit());
    EXPECT_TRUE(n.commit());
    EXPECT_FALSE(n.commit()) << "a commit without a unit sends nothing";
    EXPECT_FALSE(n.rollback());

    EXPECT_TRUE(n.begin());
    EXPECT_FALSE(n.begin());
    EXPECT_TRUE(n.rollback()) << "a rollback at any depth ends the unit";
    EXPECT_FALSE(n.active());

    // Ended by the server: everything but the rollback refuses until the program
    // rolls back, and that rollback has nothing left to send.
    EXPECT_TRUE(n.begin());
    n.serverEnded();
    for (auto step : {+[](db::TransactionNesting& t) { t.begin(); },
                      +[](db::TransactionNesting& t) { t.commit(); },
                      +[](db::TransactionNesting& t) { t.throwIfEnded(); }}) {
        try {
            step(n);
            ADD_FAILURE() << "went on after the server ended the transaction";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.sqlState(), "25000");
        }
    }
    EXPECT_FALSE(n.rollback());
    EXPECT_TRUE(n.begin());
    EXPECT_TRUE(n.commit());
    n.serverEnded();  // outside a unit there is nothing to end
    EXPECT_NO_THROW(n.throwIfEnded());
}

// The backends that can ask the server whether it still holds a transaction (SQLite's
// driver cannot).
std::vector<BackendKind> askingBackends() {
    std::vector<BackendKind> out;
    for (BackendKind k : backends())
        if (k != BackendKind::Odbc) out.push_back(k);
    return out;
}

class ServerEndedTransaction : public DbTest {};

TEST_P(ServerEndedTransaction, ALaterSaveRefusesInsteadOfRunningOutsideTheUnit) {
    // Ways a server ends the unit while the program still counts it open: a batch that
    // rolls back and then fails, as a deadlock victim's does, and an error under
    // SET XACT_ABORT ON.
    struct Case {
        const char* setting;
        const char* failing;
    };
    std::vector<Case> cases{{nullptr, "ROLLBACK TRANSACTION\nSELECT * FROM no_such_table"}};
    if (GetParam() == BackendKind::FreeTds)
        cases.push_back(
            {"SET XACT_ABORT ON", "INSERT INTO student (id_student, s_fio) VALUES (1, 'dup')"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        if (c.setting) conn.execute(c.setting);
        db::Dataset marks(&conn);
        marks.setSql("SELECT id_mark, id_student, m1 FROM mark WHERE id_student = 1");
        marks.setKeyField("id_mark");
        marks.setUpdateTable("mark");
        marks.open();
        const Value before = scalar("SELECT m1 FROM mark WHERE id_student = 1");

        conn.beginTransaction();
        conn.execute("UPDATE mark SET m2 = 1 WHERE id_student = 2");
        EXPECT_THROW(conn.execute(c.failing), db::Error);

        marks.edit();
        marks.field("m1").setValue(Value(55.0));
        try {
            marks.post();
            ADD_FAILURE() << "the save ran after the unit had ended";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.sqlState(), "25000") << e.what();
        }
        EXPECT_EQ(scalar("SELECT m1 FROM mark WHERE id_student = 1"), before);
        EXPECT_TRUE(db::isNull(scalar("SELECT m2 FROM mark WHERE id_student = 2")));
        EXPECT_THROW(conn.commit(), db::Error);

        // Once the program rolls its unit back, work goes on as before.
        conn.rollback();
        marks.cancel();
        marks.edit();
        marks.field("m1").setValue(Value(56.0));
        marks.post();
        EXPECT_EQ(scalar("SELECT m1 FROM mark WHERE id_student = 1"), Value(56.0));
        conn.execute("UPDATE mark SET m1 = 10.5 WHERE id_student = 1");
        if (c.setting) conn.execute("SET XACT_ABORT OFF");
    }
}

TEST_P(ServerEndedTransaction, AFailureThatLeavesTheUnitOpenChangesNothing) {
    conn.beginTransaction();
    conn.execute("UPDATE mark SET m1 = 1 WHERE id_student = 2");
    EXPECT_THROW(conn.execute("SELECT * FROM no_such_table"), db::Error);
    conn.execute("UPDATE mark SET m1 = 2 WHERE id_student = 3");
    conn.commit();
    EXPECT_EQ(scalar("SELECT m1 FROM mark WHERE id_student = 2"), Value(1.0));
    EXPECT_EQ(scalar("SELECT m1 FROM mark WHERE id_student = 3"), Value(2.0));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerEndedTransaction, testing::ValuesIn(askingBackends()),
                         backendName);

}  // namespace
