// A session's login and SQL batches: the reply token by token.

#include <thread>

#include "tests/tds/SessionFixture.h"

namespace tdstest {
namespace {

// connect logs in with the given fields and collects the reply tokens. The expected order is
// database, collation, language, login acknowledgement, packet size, then the final DONE.
TEST_F(SessionTest, LoginAnswersWithTheEnvironmentAndLoginAck) {
    LoginFields f;
    f.packetSize = 8192;
    std::vector<Token> reply;
    auto s = connect(f, &reply);
    EXPECT_TRUE(s->loggedIn());
    EXPECT_EQ(s->login(), "teacher");
    EXPECT_EQ(s->packetSize(), 8192u);
    ASSERT_EQ(tokenNames(reply), "ENVCHANGE1 ENVCHANGE7 ENVCHANGE2 LOGINACK ENVCHANGE4 DONE");
    EXPECT_EQ(reply[0].text, "QOR");
    // Cyrillic_General_CI_AS: LCID 0x0419, case ignored, width and kana ignored
    EXPECT_EQ(reply[1].newValue, (Bytes{0x19, 0x04, 0xD0, 0x00, 0x00}));
    EXPECT_EQ(reply[2].text, "us_english");
    EXPECT_EQ(reply[3].tdsVersion, 0x74000004u);
    EXPECT_EQ(reply[3].text, "Microsoft SQL Server");
    EXPECT_EQ(reply[4].text, "8192");
    // Status 0 on the final DONE: no error and nothing more to come.
    EXPECT_EQ(reply[5].status, 0);
}

// Each case is asked, limit, agreed. Asking 0 gives the default 4096, 65536 is cut to the 32767
// limit, 16384 is cut to 8192, and 100 is raised to 512.
TEST_F(SessionTest, PacketSizeIsHeldToTheServersLimit) {
    struct Case {
        std::uint32_t asked, limit, agreed;
    };
    for (const Case c : {Case{0, 32767, 4096}, Case{65536, 32767, 32767}, Case{16384, 8192, 8192},
                         Case{100, 32767, 512}}) {
        // options_ is changed before each connect, so every case logs in a new session under its
        // own limit.
        options_.maxPacketSize = c.limit;
        LoginFields f;
        f.packetSize = c.asked;
        EXPECT_EQ(connect(f)->packetSize(), c.agreed) << c.asked << " within " << c.limit;
    }
}

// A wrong password and an unknown user get the same answer: message 18456, severity 14, state 1,
// naming the user as sent.
TEST_F(SessionTest, WrongLoginIsRefusedWithError18456) {
    struct Case {
        std::string user, password;
    };
    for (const Case& c : {Case{"teacher", "wrong"}, Case{"Иванов", "secret"}}) {
        LoginFields f;
        f.user = c.user;
        f.password = c.password;
        std::vector<Token> reply;
        auto s = connect(f, &reply);
        EXPECT_FALSE(s->loggedIn());
        ASSERT_EQ(tokenNames(reply), "ERROR DONE");
        EXPECT_EQ(reply[0].number, 18456);
        EXPECT_EQ(reply[0].severity, 14);
        EXPECT_EQ(reply[0].state, 1);
        EXPECT_EQ(reply[0].text, "Login failed for user '" + c.user + "'.");
        EXPECT_EQ(reply[0].server, "QOR28");
        // Bit 0x02 on DONE marks an error.
        EXPECT_EQ(reply[1].status, 0x02);
        // After a failed login the session does not accept batches.
        EXPECT_THROW(s->handle(tds::PacketType::SqlBatch, sqlBatch("SELECT 1")),
                     tds::ProtocolError);
    }
}

// Requests in the wrong state throw. These are a batch before login, a second LOGIN7 or PRELOGIN
// after login, a bulk load packet, and a login with TDS version 0x71000001.
TEST_F(SessionTest, RequestsOutOfTurnAreProtocolErrors) {
    tds::Session fresh(options_);
    EXPECT_THROW(fresh.handle(tds::PacketType::SqlBatch, sqlBatch("SELECT 1")), tds::ProtocolError);
    EXPECT_THROW(session_->handle(tds::PacketType::Login7, login7({})), tds::ProtocolError);
    EXPECT_THROW(session_->preLogin(preLogin(0)), tds::ProtocolError);
    EXPECT_THROW(session_->handle(tds::PacketType::BulkLoad, Bytes{1}), tds::ProtocolError);
    LoginFields old;
    old.tdsVersion = 0x71000001;
    EXPECT_THROW(connect(old), tds::ProtocolError);
}

// DECLARE sends no token of its own. The insert counts 2, the select's DONE counts its 3 rows, the
// update counts 1 and the delete 0, each in its own DONE.
TEST_F(SessionTest, EveryStatementReportsItsOwnCountInOrder) {
    const auto reply = batch(
        "INSERT INTO marks (name, mark) VALUES (N'А', 1), (N'Б', 2)\n"
        "DECLARE @n int\n"
        "SELECT name FROM marks WHERE mark IS NOT NULL ORDER BY id\n"
        "UPDATE marks SET mark = 4 WHERE mark = 2\n"
        "DELETE FROM marks WHERE mark = 99");
    EXPECT_EQ(tokenNames(reply), "DONE COLMETADATA ROW ROW ROW DONE DONE DONE");
    EXPECT_EQ(counts(reply), (std::vector<long long>{2, 3, 1, 0}));
    EXPECT_TRUE(moreFlagsAreRight(reply));
    EXPECT_EQ(reply[1].columns.at(0).name, "name");
    // reply[3] is the second ROW. Ordered by id, that is the first of the two inserted rows, 'А'.
    EXPECT_EQ(reply[3].values.at(0), "А");
}

// defaultNoCount is read at login, hence the new connection. With it the UPDATE sends no DONE at
// all, and the SELECT's single DONE carries no count, which counts reports as -1.
TEST_F(SessionTest, NoCountRemovesTheCountsButKeepsTheRows) {
    options_.defaultNoCount = true;
    session_ = connect({});
    auto reply = batch("UPDATE marks SET mark = 3 WHERE id = 1\nSELECT id FROM marks");
    EXPECT_EQ(tokenNames(reply), "COLMETADATA ROW ROW DONE");
    EXPECT_EQ(counts(reply), (std::vector<long long>{-1}));
    EXPECT_TRUE(moreFlagsAreRight(reply));
    // and switched off again inside a batch
    reply = batch("SET NOCOUNT OFF\nUPDATE marks SET mark = 3 WHERE id = 1");
    EXPECT_EQ(counts(reply), (std::vector<long long>{1}));
}

// The type bytes are TDS type ids: 0x26 INTN, 0xE7 NVARCHAR, 0xA7 VARCHAR, 0x6D FLTN, 0x68 BITN,
// 0x6F DATETIMN, 0x28 DATE and 0x6A DECIMALN. Each column's expected first-row text is listed with
// it.
TEST_F(SessionTest, ColumnsGoOutInTheirSqlServerTypes) {
    const auto reply = batch(
        "SELECT id, name, short, mark, weight, passed, taken, day, score, big, small, tiny, "
        "ratio, note FROM marks ORDER BY id");
    ASSERT_EQ(tokenNames(reply), "COLMETADATA ROW ROW DONE");
    struct Expected {
        const char* name;
        std::uint8_t type;
        std::uint32_t length;
        const char* first;
    };
    const Expected columns[] = {
        {"id", 0x26, 4, "1"},
        {"name", 0xE7, 80, "Иванов"},
        {"short", 0xA7, 20, "Ив"},
        {"mark", 0x26, 4, "5"},
        {"weight", 0x6D, 8, "1.5"},
        {"passed", 0x68, 1, "1"},
        {"taken", 0x6F, 8, "2024-03-01 10:00:05.997"},
        {"day", 0x28, 0, "2024-03-01"},
        {"score", 0x6A, 5, "12.34"},
        {"big", 0x26, 8, "5000000000"},
        {"small", 0x26, 2, "-3"},
        {"tiny", 0x26, 1, "200"},
        {"ratio", 0x6D, 4, "0.25"},
        {"note", 0xE7, 0xFFFF, "заметка"},
    };
    const auto& meta = reply[0].columns;
    ASSERT_EQ(meta.size(), std::size(columns));
    for (std::size_t i = 0; i < meta.size(); ++i) {
        EXPECT_EQ(meta[i].name, columns[i].name);
        EXPECT_EQ(meta[i].typeId, columns[i].type) << columns[i].name;
        EXPECT_EQ(meta[i].maxLength, columns[i].length) << columns[i].name;
        EXPECT_EQ(reply[1].values[i], columns[i].first) << columns[i].name;
        // In the second row, only columns from index 2 on are checked for NULL.
        if (i > 1) {
            EXPECT_EQ(reply[2].values[i], "NULL") << columns[i].name;
        }
    }
    // score, sent with length 5, must also carry precision 5 and scale 2.
    EXPECT_EQ(meta[8].precision, 5);
    EXPECT_EQ(meta[8].scale, 2);
    // VARCHAR travels as code page 1251 bytes
    EXPECT_EQ(reply[1].rawValues[2], (Bytes{0xC8, 0xE2}));
}

// The third statement fails, so the fourth never runs. The batch ends with ERROR and a DONE that
// has the error bit set and no count (-1), and COUNT(*) is still 3 afterwards.
TEST_F(SessionTest, ResultsBeforeAnErrorComeFirstThenTheError) {
    const auto reply = batch(
        "INSERT INTO marks (name) VALUES (N'В')\n"
        "SELECT COUNT(*) AS n FROM marks\n"
        "SELECT nosuch FROM marks\n"
        "INSERT INTO marks (name) VALUES (N'Г')");
    ASSERT_EQ(tokenNames(reply), "DONE COLMETADATA ROW DONE ERROR DONE");
    EXPECT_EQ(counts(reply), (std::vector<long long>{1, 1, -1}));
    EXPECT_EQ(reply[2].values.at(0), "3");
    EXPECT_EQ(reply[4].number, 207);
    EXPECT_EQ(reply[4].severity, 16);
    EXPECT_EQ(reply[4].text, "Invalid column name 'nosuch'.");
    EXPECT_EQ(reply[5].status & 0x02, 0x02);
    EXPECT_TRUE(moreFlagsAreRight(reply));
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM marks"), std::vector<std::string>{"3"})
        << "the statement after the error did not run";
}

// Inserting id 1 again breaks the key. Error 2627 and info 3621 both come before a single DONE.
TEST_F(SessionTest, ConstraintErrorsAreFollowedByTheTerminationNote) {
    const auto reply = batch("INSERT INTO marks (id, name) VALUES (1, N'дубль')");
    ASSERT_EQ(tokenNames(reply), "ERROR INFO DONE");
    EXPECT_EQ(reply[0].number, 2627);
    EXPECT_EQ(reply[1].number, 3621);
    EXPECT_EQ(reply[1].text, "The statement has been terminated.");
}

// The PRINT text arrives as an INFO token of severity 0, between the first SELECT's DONE and the
// second SELECT's metadata.
TEST_F(SessionTest, PrintComesAsInfoWhereItWasSaid) {
    const auto reply = batch("SELECT 1 AS one\nPRINT 'готово'\nSELECT 2 AS two");
    ASSERT_EQ(tokenNames(reply), "COLMETADATA ROW DONE INFO COLMETADATA ROW DONE");
    EXPECT_EQ(reply[3].text, "готово");
    EXPECT_EQ(reply[3].severity, 0);
    EXPECT_TRUE(moreFlagsAreRight(reply));
}

// tds_double's return status 7 arrives in RETURNSTATUS just before DONEPROC. The ROW before the
// final DONE is the SELECT of @d, 20 for an input of 10.
TEST_F(SessionTest, ExecInABatchEndsWithReturnStatusAndDoneProc) {
    const auto reply = batch("DECLARE @d int\nEXEC tds_double 10, @d OUTPUT\nSELECT @d AS d");
    const std::string names = tokenNames(reply);
    EXPECT_NE(names.find("RETURNSTATUS DONEPROC"), std::string::npos) << names;
    const Token* status = firstOf(reply, kReturnStatus);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->returnStatus, 7);
    EXPECT_TRUE(moreFlagsAreRight(reply));
    EXPECT_EQ(reply.at(reply.size() - 2).values.at(0), "20");
}

// ENVCHANGE type 8 announces the new transaction with an 8-byte little-endian descriptor. Later
// requests must send this descriptor back.
TEST_F(SessionTest, TransactionsBegunInBatchesAreAnnounced) {
    auto reply = batch("BEGIN TRANSACTION\nINSERT INTO marks (name) VALUES (N'Д')");
    ASSERT_NE(firstOf(reply, kEnvChange), nullptr) << tokenNames(reply);
    const Token begin = *firstOf(reply, kEnvChange);
    ASSERT_EQ(begin.envType, 8);
    ASSERT_EQ(begin.newValue.size(), 8u);
    std::uint64_t descriptor = 0;
    // Little-endian: byte i fills bits 8*i to 8*i+7.
    for (int i = 0; i < 8; ++i) descriptor |= std::uint64_t{begin.newValue[i]} << (8 * i);
    EXPECT_NE(descriptor, 0u);
    EXPECT_TRUE(moreFlagsAreRight(reply));

    // a request with another descriptor is refused and changes nothing
    reply = batch("COMMIT", descriptor + 1);
    ASSERT_EQ(tokenNames(reply), "ERROR DONE");
    EXPECT_EQ(reply[0].number, 3989);

    // ROLLBACK with the right descriptor ends the transaction with ENVCHANGE type 9, whose old
    // value is the begun descriptor. The count stays 2 because the insert is undone.
    reply = batch("ROLLBACK", descriptor);
    const Token* end = firstOf(reply, kEnvChange);
    ASSERT_NE(end, nullptr) << tokenNames(reply);
    EXPECT_EQ(end->envType, 9);
    EXPECT_EQ(end->oldValue, begin.newValue);
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM marks"), std::vector<std::string>{"2"});
}

// With XACT_ABORT on, the duplicate key in the second insert ends the whole transaction, reported
// as ENVCHANGE type 10. The first insert is undone as well, so the count is still 2.
TEST_F(SessionTest, XactAbortEndsTheTransactionAndSaysSo) {
    auto reply = batch("SET XACT_ABORT ON\nBEGIN TRANSACTION");
    ASSERT_NE(firstOf(reply, kEnvChange), nullptr);
    std::uint64_t descriptor = 0;
    for (int i = 0; i < 8; ++i)
        descriptor |= std::uint64_t{firstOf(reply, kEnvChange)->newValue[i]} << (8 * i);
    reply = batch(
        "INSERT INTO marks (name) VALUES (N'Е')\nINSERT INTO marks (id, name) VALUES (1, N'x')",
        descriptor);
    const std::string names = tokenNames(reply);
    EXPECT_NE(names.find("ERROR"), std::string::npos) << names;
    const Token* env = firstOf(reply, kEnvChange);
    ASSERT_NE(env, nullptr) << names;
    EXPECT_EQ(env->envType, 10);
    EXPECT_TRUE(moreFlagsAreRight(reply));
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM marks"), std::vector<std::string>{"2"});
}

// A cancel before the request makes the batch answer with a single DONE carrying the attention bit
// 0x20, and nothing runs. attentionAck() then gives a DONE with the same bit.
TEST_F(SessionTest, CancelBeforeTheRequestRunsAnswersOnlyTheAcknowledgement) {
    session_->cancel();
    const auto reply = batch("INSERT INTO marks (name) VALUES (N'Ж')");
    ASSERT_EQ(tokenNames(reply), "DONE");
    EXPECT_EQ(reply[0].status, 0x20);
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM marks"), std::vector<std::string>{"2"});
    const auto ack = readTokens(session_->attentionAck());
    ASSERT_EQ(tokenNames(ack), "DONE");
    EXPECT_EQ(ack[0].status, 0x20);
}

// The cancel, sent 200 ms after tds_wait starts, must end it within 8 seconds. The last DONE must
// carry the attention bit, and the session must still serve the next query.
TEST_F(SessionTest, CancelStopsARunningRequest) {
    std::vector<Token> reply;
    const auto start = std::chrono::steady_clock::now();
    // batch runs on another thread so this thread can call cancel while the request is running.
    std::thread runner([&] { reply = batch("EXEC tds_wait"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session_->cancel();
    runner.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8))
        << "the request ran to its end";
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back().type, kDone);
    EXPECT_EQ(reply.back().status & 0x20, 0x20);
    EXPECT_TRUE(moreFlagsAreRight(reply));
    // the session goes on
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM marks"), std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace tdstest
