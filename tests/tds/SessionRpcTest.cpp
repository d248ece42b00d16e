// Remote procedure calls and transaction-manager requests through a session.

#include "tests/tds/SessionFixture.h"

namespace tdstest {
namespace {

// rpc writes one of these ids only when the procedure name is empty. By-name calls pass id 0,
// which is then ignored.
constexpr std::uint16_t kExecuteSql = 10, kPrepare = 11, kExecute = 12, kPrepExec = 13,
                        kUnprepare = 15;

// Assembles the bytes little-endian, so {0x01, 0x02} gives 0x0201. This is how the transaction
// descriptor arrives in an ENVCHANGE value.
std::uint64_t descriptorOf(const Bytes& b) {
    std::uint64_t d = 0;
    for (std::size_t i = 0; i < b.size(); ++i) d |= std::uint64_t{b[i]} << (8 * i);
    return d;
}

std::string repeated(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// call wraps rpc(), putting the descriptor in ALL_HEADERS, and sends the result as one Rpc
// message.
class RpcTest : public SessionTest {
  protected:
    std::vector<Token> call(std::uint16_t id, const std::string& name,
                            const std::vector<Param>& params, std::uint64_t descriptor = 0) {
        return send(tds::PacketType::Rpc, rpc(id, name, params, descriptor));
    }
};

TEST_F(RpcTest, ExecuteSqlBindsParametersOfEveryType) {
    // 5000 characters make 10000 UTF-16 bytes. maxChars 5000 is over 4000, so nvarcharParam sends
    // @P9 in PLP form as ten chunks of 1000 bytes.
    const std::string longText = repeated("Щ", 5000);
    // 2024-03-01 10:00:05.997 as DATETIME: day 45350, tick 10*3600*300 + 5*300 + 299
    const std::uint32_t ticks = 10 * 3600 * 300 + 5 * 300 + 299;
    // @P2's two raw bytes must come back as the second value of the expected row. decimalParam
    // with magnitude 1999 at scale 2 is 19.99, and -(1 << 35) is -34359738368.
    const auto reply = call(
        kExecuteSql, "",
        {nvarcharParam(
             "", std::string("INSERT INTO marks (name, short, mark, weight, passed, taken, score, "
                             "big, note) VALUES (@P1, @P2, @P3, @P4, @P5, @P6, @P7, @P8, @P9)")),
         nvarcharParam("",
                       std::string("@P1 nvarchar(40),@P2 varchar(20),@P3 int,@P4 float,@P5 bit,"
                                   "@P6 datetime,@P7 decimal(5,2),@P8 bigint,@P9 nvarchar(max)")),
         nvarcharParam("@P1", std::string("Сидоров")), varcharParam("@P2", Bytes{0xD1, 0xE8}),
         intParam("@P3", 4), floatParam("@P4", 0.75), bitParam("@P5", true),
         datetimeParam("@P6", 45350, ticks), decimalParam("@P7", 5, 2, true, 1999),
         bigintParam("@P8", -(std::int64_t{1} << 35)), nvarcharParam("@P9", longText, 5000, 1000)});
    ASSERT_EQ(tokenNames(reply), "DONEINPROC RETURNSTATUS DONEPROC");
    // The insert's DONEINPROC counts one row. The DONEPROC that closes the call has no count,
    // hence -1.
    EXPECT_EQ(counts(reply), (std::vector<long long>{1, -1}));
    EXPECT_TRUE(moreFlagsAreRight(reply));
    EXPECT_EQ(
        rowsOf("SELECT name, short, mark, weight, passed, taken, score, big FROM marks "
               "WHERE id = 3"),
        std::vector<std::string>{"Сидоров|Си|4|0.75|1|2024-03-01 10:00:05.997|19.99|-34359738368"});
    // LEN confirms that all 5000 characters survived the joining of the chunks, separately from
    // comparing the text itself.
    EXPECT_EQ(rowsOf("SELECT LEN(note) FROM marks WHERE id = 3"), std::vector<std::string>{"5000"});
    EXPECT_EQ(rowsOf("SELECT note FROM marks WHERE id = 3"), std::vector<std::string>{longText});
}

TEST_F(RpcTest, NullAndNtextParametersAndNamesFromTheDeclarations) {
    // unnamed values bind to the declared names in order
    const auto reply = call(kExecuteSql, "",
                            {ntextParam("", "INSERT INTO marks (name, mark) VALUES (@a, @b)"),
                             nvarcharParam("", std::string("@a ntext, @b int")),
                             ntextParam("", "Кузнецов"), intParam("", std::nullopt)});
    // There are no ROW tokens because the insert returns no result set. The NULL int, sent by
    // intParam as length byte 0, is read back as the text NULL.
    ASSERT_EQ(tokenNames(reply), "DONEINPROC RETURNSTATUS DONEPROC");
    EXPECT_EQ(rowsOf("SELECT name, mark FROM marks WHERE id = 3"),
              std::vector<std::string>{"Кузнецов|NULL"});
}

TEST_F(RpcTest, DateTime2ParameterComparesExactlyWithADateTimeColumn) {
    // the stored .997 is really .99666…: equal to a DATETIME2 of .9966667, not of .9970000
    const std::uint32_t day = 738945;  // 2024-03-01
    // This is the time of day in 100 ns units: (10*3600 + 5) s is 36,005 s, and times 10^7 that is
    // 360,050,000,000. The fraction then adds the sub-second part, where 0.9966667 s is 9,966,667
    // units.
    const std::uint64_t base = (10ull * 3600 + 5) * 10000000;
    struct Case {
        std::uint64_t fraction;
        const char* rows;
    };
    // Only the fraction that matches the stored value to the nearest 100 ns counts the row.
    // 9,970,000 misses it by 3,333 units, about 333 µs.
    for (const Case c : {Case{9970000, "0"}, Case{9966667, "1"}}) {
        const auto reply = call(
            kExecuteSql, "",
            {nvarcharParam("", std::string("SELECT COUNT(*) AS n FROM marks WHERE taken = @P1")),
             nvarcharParam("", std::string("@P1 datetime2")),
             datetime2Param("@P1", day, base + c.fraction)});
        ASSERT_EQ(tokenNames(reply), "COLMETADATA ROW DONEINPROC RETURNSTATUS DONEPROC");
        // reply[1] is the ROW, and its single value is COUNT(*) as text.
        EXPECT_EQ(reply[1].values.at(0), c.rows) << c.fraction;
    }
}

TEST_F(RpcTest, OutputParametersOfExecuteSqlComeBackAsReturnValues) {
    const auto reply = call(kExecuteSql, "",
                            {nvarcharParam("", std::string("SET @out = @in * 3")),
                             nvarcharParam("", std::string("@in int, @out int OUTPUT")),
                             intParam("@in", 14), intParam("@out", std::nullopt, true)});
    // @out is sent as a NULL output int. Its RETURNVALUE carries ordinal 3, the zero-based
    // position of @out among the call's parameters with the statement and declaration strings
    // counted, and the value 14 * 3 = 42.
    ASSERT_EQ(tokenNames(reply), "RETURNSTATUS RETURNVALUE DONEPROC");
    EXPECT_EQ(reply[1].text, "@out");
    EXPECT_EQ(reply[1].ordinal, 3);
    EXPECT_EQ(reply[1].values.at(0), "42");
}

TEST_F(RpcTest, PreparedStatementsLiveUntilUnprepared) {
    auto reply =
        call(kPrepExec, "",
             {intParam("@handle", std::nullopt, true), nvarcharParam("", std::string("@P1 int")),
              nvarcharParam("", std::string("SELECT name FROM marks WHERE id = @P1")),
              intParam("@P1", 1)});
    // The output handle is the first parameter of PrepExec. It comes back after the result set as
    // a RETURNVALUE with ordinal 0, and the test reuses it as text through stoi.
    ASSERT_EQ(tokenNames(reply), "COLMETADATA ROW DONEINPROC RETURNSTATUS RETURNVALUE DONEPROC");
    EXPECT_EQ(reply[1].values.at(0), "Иванов");
    const std::string handle = reply[4].values.at(0);
    EXPECT_EQ(reply[4].ordinal, 0);

    // Execute takes the handle as its first, unnamed parameter, followed by the statement's own
    // parameters.
    reply = call(kExecute, "", {intParam("", std::stoi(handle)), intParam("@P1", 2)});
    ASSERT_EQ(tokenNames(reply), "COLMETADATA ROW DONEINPROC RETURNSTATUS DONEPROC");
    EXPECT_EQ(reply[1].values.at(0), "Петров");

    reply = call(kPrepare, "",
                 {intParam("@h", std::nullopt, true), nvarcharParam("", std::string("")),
                  nvarcharParam("", std::string("SELECT COUNT(*) FROM marks"))});
    ASSERT_EQ(tokenNames(reply), "RETURNSTATUS RETURNVALUE DONEPROC");
    // Prepare with an empty declaration string must hand out a different handle while the first
    // one is still alive.
    EXPECT_NE(reply[1].values.at(0), handle);

    reply = call(kUnprepare, "", {intParam("", std::stoi(handle))});
    ASSERT_EQ(tokenNames(reply), "RETURNSTATUS DONEPROC");
    reply = call(kExecute, "", {intParam("", std::stoi(handle)), intParam("@P1", 2)});
    // After Unprepare the old handle is refused with error 8179. The call still ends with
    // RETURNSTATUS and a DONEPROC that has status bit 0x02 set.
    ASSERT_EQ(tokenNames(reply), "ERROR RETURNSTATUS DONEPROC");
    EXPECT_EQ(reply[0].number, 8179);
    EXPECT_EQ(reply[2].status & 0x02, 0x02);
}

TEST_F(RpcTest, AClientThatNeverUnpreparesIsStoppedAtTenThousandStatements) {
    const std::vector<Param> prepare = {intParam("@h", std::nullopt, true),
                                        nvarcharParam("", std::string("")),
                                        nvarcharParam("", std::string("SELECT 1"))};
    for (int i = 0; i < 10000; ++i) {
        const auto reply = call(kPrepare, "", prepare);
        ASSERT_EQ(tokenNames(reply), "RETURNSTATUS RETURNVALUE DONEPROC") << i;
    }
    // After ten thousand handles are live, the next Prepare is refused with error 701 instead of a
    // handle.
    auto reply = call(kPrepare, "", prepare);
    ASSERT_EQ(tokenNames(reply), "ERROR RETURNSTATUS DONEPROC");
    EXPECT_EQ(reply[0].number, 701);
    // one freed makes room for one more
    call(kUnprepare, "", {intParam("", 5)});
    // The test relies on handle 5 being among the handles issued above, so unpreparing it frees
    // exactly one slot.
    reply = call(kPrepare, "", prepare);
    ASSERT_EQ(tokenNames(reply), "RETURNSTATUS RETURNVALUE DONEPROC");
}

TEST_F(RpcTest, ProcedureByNameGivesResultsReturnStatusAndOutputs) {
    struct Case {
        const char* what;
        std::vector<Param> params;
    };
    // Both forms must give the same reply. Positional values bind in declaration order, @value
    // then @doubled, while named values bind by name in any order.
    const Case cases[] = {
        {"positional", {intParam("", 10), intParam("", std::nullopt, true)}},
        {"named", {intParam("@doubled", std::nullopt, true), intParam("@value", 10)}},
    };
    for (const auto& c : cases) {
        // The name is non-empty, so rpc writes the name and the id 0 is ignored.
        const auto reply = call(0, "tds_double", c.params);
        ASSERT_EQ(tokenNames(reply), "COLMETADATA ROW DONEINPROC RETURNSTATUS RETURNVALUE DONEPROC")
            << c.what;
        // reply[1] is the ROW holding half = 10 / 2. reply[3] is the return status 7 that the
        // procedure sets, and reply[4] is @doubled = 20.
        EXPECT_EQ(reply[1].values.at(0), "5") << c.what;
        EXPECT_EQ(reply[3].returnStatus, 7) << c.what;
        EXPECT_EQ(reply[4].values.at(0), "20") << c.what;
        EXPECT_TRUE(moreFlagsAreRight(reply)) << c.what;
    }
    const auto unknown = call(0, "no_such_proc", {});
    // An unknown name still ends with RETURNSTATUS and DONEPROC after the ERROR token.
    ASSERT_EQ(tokenNames(unknown), "ERROR RETURNSTATUS DONEPROC");
    EXPECT_EQ(unknown[0].number, 2812);
}

TEST_F(RpcTest, SeveralCallsInOneMessageEachEndWithDoneProc) {
    Bytes message = rpc(kExecuteSql, "", {nvarcharParam("", std::string("SELECT 1 AS a"))});
    // The calls in one RPC message are joined by a 0xFF byte, and only the first call carries
    // ALL_HEADERS.
    message.push_back(0xFF);
    const Bytes second = rpc(0, "tds_double", {intParam("", 4), intParam("", std::nullopt, true)});
    // allHeaders writes 4 + 4 + 2 + 8 + 4 = 22 bytes, so skipping 22 bytes of the second rpc()
    // leaves only its call.
    message.insert(message.end(), second.begin() + 22, second.end());  // without ALL_HEADERS
    const auto reply = send(tds::PacketType::Rpc, message);
    // Each call gets its own DONEPROC, and every DONE-family token except the final one must carry
    // MORE.
    EXPECT_EQ(tokenNames(reply),
              "COLMETADATA ROW DONEINPROC RETURNSTATUS DONEPROC "
              "COLMETADATA ROW DONEINPROC RETURNSTATUS RETURNVALUE DONEPROC");
    EXPECT_TRUE(moreFlagsAreRight(reply));
}

TEST_F(RpcTest, TransactionManagerBeginsCommitsAndRollsBack) {
    auto reply = send(tds::PacketType::TransactionManager, tmBegin());
    // The begin request is answered by ENVCHANGE type 8, whose new value is the descriptor. Later
    // requests carry it in ALL_HEADERS to act inside the transaction.
    ASSERT_EQ(tokenNames(reply), "ENVCHANGE8 DONE");
    const std::uint64_t first = descriptorOf(reply[0].newValue);
    EXPECT_NE(first, 0u);

    // The batch carries the first descriptor, so its insert joins the open transaction.
    batch("INSERT INTO marks (name) VALUES (N'Зайцев')", first);
    // a wrong descriptor is refused, the transaction stays as it was
    reply = call(kExecuteSql, "", {nvarcharParam("", std::string("SELECT 1 AS a"))}, first + 7);
    // first + 7 was never issued. The reply is ERROR then DONE, with no RETURNSTATUS or DONEPROC.
    ASSERT_EQ(tokenNames(reply), "ERROR DONE");
    EXPECT_EQ(reply[0].number, 3989);

    // commit and begin the next one in one request
    reply = send(tds::PacketType::TransactionManager, tmEnd(7, first, true));
    ASSERT_EQ(tokenNames(reply), "ENVCHANGE9 ENVCHANGE8 DONE");
    EXPECT_EQ(descriptorOf(reply[0].oldValue), first);
    const std::uint64_t second = descriptorOf(reply[1].newValue);
    EXPECT_NE(second, first);

    batch("INSERT INTO marks (name) VALUES (N'Волков')", second);
    // Request type 8 rolls back and is answered by ENVCHANGE 10. Of the rows with id above 2, only
    // the one from the committed transaction remains.
    reply = send(tds::PacketType::TransactionManager, tmEnd(8, second, false));
    ASSERT_EQ(tokenNames(reply), "ENVCHANGE10 DONE");
    EXPECT_EQ(rowsOf("SELECT name FROM marks WHERE id > 2"), std::vector<std::string>{"Зайцев"});

    // Ending a transaction when none is open, with descriptor 0, is refused with error 3902.
    reply = send(tds::PacketType::TransactionManager, tmEnd(7, 0, false));
    ASSERT_EQ(tokenNames(reply), "ERROR DONE");
    EXPECT_EQ(reply[0].number, 3902);
}

TEST_F(RpcTest, MalformedCallsAreProtocolErrors) {
    const Bytes good =
        rpc(kExecuteSql, "", {nvarcharParam("", std::string("SELECT 1")), intParam("@P1", 1)});
    struct Case {
        const char* what;
        Bytes message;
    };
    // Dropping the last two bytes ends the message inside the four value bytes of @P1.
    Bytes cut(good.begin(), good.end() - 2);
    Bytes headers = good;
    // Byte 0 is the low byte of the 22 in the total-length field. Setting it to 0xFF claims 255
    // bytes.
    headers[0] = 0xFF;  // ALL_HEADERS longer than the message
    Bytes name = rpc(0, "p", {});
    // Offset 22 is the low byte of the name length just after the headers. 0x50 claims 80 UTF-16
    // units that the message does not contain.
    name[22] = 0x50;  // the name's length beyond the message
    // Bytes{1, 0} is shorter than the 4-byte total length, and allHeaders(0) alone has no call
    // after it. Each case must throw from handle itself rather than come back as an ERROR token.
    const Case cases[] = {
        {"cut inside a value", cut}, {"headers too long", headers},
        {"name too long", name},     {"nothing after the headers", allHeaders(0)},
        {"no headers", Bytes{1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(session_->handle(tds::PacketType::Rpc, c.message), tds::ProtocolError)
            << c.what;
    // and the session still answers
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM marks"), std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace tdstest
