/*
 * Builds the setup shared by the TDS session tests. SetUp makes a temporary directory, creates a
 * database in it and fills a table with one fully filled row and one row that is NULL in every
 * nullable column. It registers two procedures once per process, then logs a session in through
 * connect. The helpers decode a session's reply with readTokens and check it: rowsOf runs a batch
 * and flattens its first result set, while counts and moreFlagsAreRight inspect the DONE-family
 * tokens. TearDown drops the session before it deletes the directory.
 */
#include "tests/tds/SessionFixture.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "server/Engine.h"
#include "server/Registry.h"

namespace tdstest {

namespace {

// SetUp runs this as a single batch. IDENTITY(1,1) gives the two seeded rows ids 1 and 2, so any
// row a test inserts starts at id 3, and the RPC tests query by that id.
const char* kSchema =
    "CREATE TABLE marks (id int IDENTITY(1,1) PRIMARY KEY, name nvarchar(40) NOT NULL, "
    "short varchar(20) NULL, mark int NULL, weight float NULL, passed bit NULL, "
    "taken datetime NULL, day date NULL, score decimal(5,2) NULL, big bigint NULL, "
    "small smallint NULL, tiny tinyint NULL, ratio real NULL, note nvarchar(max) NULL)\n"
    "INSERT INTO marks (name, short, mark, weight, passed, taken, day, score, big, small, tiny, "
    "ratio, note) VALUES (N'Иванов', 'Ив', 5, 1.5, 1, '2024-03-01 10:00:05.997', '2024-03-01', "
    "12.34, 5000000000, -3, 200, 0.25, N'заметка'), "
    "(N'Петров', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)";

// The immediately invoked lambda initialises a function-local static, so its body runs once per
// process. Later SetUp calls therefore do not add the procedures to the global registry again.
void registerProcedures() {
    static bool done = [] {
        auto& r = server::globalRegistry();
        server::ProcedureDef doubled;
        doubled.name = "tds_double";
        doubled.parameters = {{"@value", values::Type::Integer, 0, std::nullopt, false},
                              {"@doubled", values::Type::Integer, 0, values::Value{}, true}};
        // With @value 10 this sets @doubled to 20, returns one result set holding half = 5 and
        // sets return status 7, which is what the by-name RPC test expects. v / 2 truncates toward
        // zero. std::get throws std::bad_variant_access if the argument does not hold an int64.
        doubled.body = [](server::ProcedureContext& ctx) {
            const auto v = std::get<std::int64_t>(ctx.arg("@value"));
            ctx.setOutput("@doubled", v * 2);
            values::ResultSet rs;
            values::Column half;
            half.name = "half";
            half.type = values::Type::Integer;
            rs.columns = {half};
            rs.rows = {{v / 2}};
            ctx.addResultSet(rs);
            ctx.setReturnValue(7);
        };
        r.addProcedure(doubled);
        // runs statements until cancelled, at most ten seconds
        server::ProcedureDef wait;
        wait.name = "tds_wait";
        wait.body = [](server::ProcedureContext& ctx) {
            // The deadline uses steady_clock, so changes to the wall clock neither shorten nor
            // stretch the ten seconds.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end) {
                ctx.run("SELECT COUNT(*) FROM marks");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        r.addProcedure(wait);
        return true;
    }();
    (void)done;
}

}  // namespace

void SessionTest::SetUp() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why templ.data() is passed and templ
    // is read back afterwards. ASSERT_NE returns from SetUp on failure, so nothing after it runs.
    std::string templ = (std::filesystem::temp_directory_path() / "qor28_tds_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    options_.databasePath = (dir_ / "qor.db").string();
    server::Engine::create(options_.databasePath, "teacher", "secret");
    {
        // This engine is destroyed at the closing brace of the block, before connect opens a
        // session on the same database file.
        auto engine = server::Engine::open(options_.databasePath, "teacher", "secret");
        engine->execute(kSchema);
    }
    registerProcedures();
    std::vector<Token> reply;
    // connect uses default LoginFields. The login reply's token names are added to the failure
    // message, so a refused login shows which tokens came back.
    session_ = connect({}, &reply);
    ASSERT_TRUE(session_->loggedIn()) << tokenNames(reply);
}

void SessionTest::TearDown() {
    // The session is reset first, so it is gone before its database directory is removed. The
    // error_code overload stops a failed removal from throwing out of TearDown.
    session_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::unique_ptr<tds::Session> SessionTest::connect(const LoginFields& fields,
                                                   std::vector<Token>* reply) {
    auto s = std::make_unique<tds::Session>(options_);
    // Each session goes through PRELOGIN, asking for encryption 0x00, and then LOGIN7. The
    // PRELOGIN answer is not checked here, and readTokens throws if the login reply is malformed.
    s->preLogin(preLogin(0x00));
    auto tokens = readTokens(s->handle(tds::PacketType::Login7, login7(fields)));
    // reply is optional. The session is returned even when the login failed, so callers must check
    // loggedIn themselves.
    if (reply) *reply = tokens;
    return s;
}

std::vector<Token> SessionTest::send(tds::PacketType type, const Bytes& payload) {
    return readTokens(session_->handle(type, payload));
}

std::vector<std::string> SessionTest::rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    bool inFirst = false;
    for (const auto& t : batch(text)) {
        if (t.type == kColMetadata) {
            // The second COLMETADATA ends the loop, so only the first result set's rows are
            // collected. ERROR tokens seen up to that point are recorded as non-fatal gtest
            // failures rather than thrown.
            if (inFirst) break;
            inFirst = true;
        }
        if (t.type == kError) ADD_FAILURE() << text << ": " << t.text;
        if (t.type != kRow) continue;
        std::string row;
        // The separator goes only between values, so the values 5 and NULL become "5|NULL".
        for (const auto& v : t.values) row += (row.empty() ? "" : "|") + v;
        rows.push_back(row);
    }
    return rows;
}

std::vector<long long> counts(const std::vector<Token>& tokens) {
    std::vector<long long> out;
    for (const auto& t : tokens)
        if (t.type == kDone || t.type == kDoneProc || t.type == kDoneInProc)
            out.push_back((t.status & 0x10) ? static_cast<long long>(t.count) : -1);
    return out;
}

::testing::AssertionResult moreFlagsAreRight(const std::vector<Token>& tokens) {
    if (tokens.empty()) return ::testing::AssertionFailure() << "empty reply";
    const auto& last = tokens.back();
    // A reply that ends with DONEINPROC, or with any token that is not DONE or DONEPROC, fails
    // here.
    if (last.type != kDone && last.type != kDoneProc)
        return ::testing::AssertionFailure() << "ends with " << tokenNames({last});
    if (last.status & 0x01) return ::testing::AssertionFailure() << "the last DONE has MORE";
    // The bound i + 1 < size leaves out the last token, which was checked above. The vector is
    // known to be non-empty at this point.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const auto& t = tokens[i];
        if ((t.type == kDone || t.type == kDoneProc || t.type == kDoneInProc) && !(t.status & 0x01))
            return ::testing::AssertionFailure()
                   << "token " << i << " of " << tokenNames(tokens) << " lacks MORE";
    }
    return ::testing::AssertionSuccess();
}

// Returns a pointer into tokens, which stays valid only while that vector is alive and unchanged.
// Returns nullptr when no token has the type.
const Token* firstOf(const std::vector<Token>& tokens, std::uint8_t type) {
    for (const auto& t : tokens)
        if (t.type == type) return &t;
    return nullptr;
}

}  // namespace tdstest
