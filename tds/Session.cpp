/*
 * Drives one client's conversation with the engine. PRELOGIN picks the encryption level. LOGIN7
 * opens the engine with the client's credentials and sets the packet size. After that, each batch,
 * RPC or transaction-manager message is first checked against the current transaction descriptor,
 * then run and turned into tokens. State holds the engine, the login details, a descriptor
 * counter, and two flags (running, cancelRequested) guarded by a mutex. Those flags let cancel()
 * on another thread interrupt the engine; beginRequest and endRequest bracket each execution.
 * Transaction starts and ends are reported by comparing the engine's transaction count before and
 * after a request.
 */
#include "tds/Session.h"

#include <algorithm>

#include "tds/Login7.h"
#include "tds/PreLogin.h"
#include "tds/SessionState.h"
#include "tds/TextCodec.h"

namespace tds {

namespace {

constexpr std::uint32_t kTds72 = 0x72090002;
constexpr std::uint32_t kProgramVersion = 0x1C000000;  // 28.0.0.0
constexpr std::uint16_t kHeaderTransaction = 2;

// Transaction-manager request types.
enum : std::uint16_t {
    kTmBegin = 5,
    kTmCommit = 7,
    kTmRollback = 8,
};

}  // namespace

// The eight little-endian bytes of a transaction descriptor, as carried in the begin, commit and
// rollback ENVCHANGE tokens.
std::vector<std::uint8_t> descriptorBytes(std::uint64_t descriptor) {
    std::vector<std::uint8_t> b(8);
    for (std::size_t i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>((descriptor >> (8 * i)) & 0xFF);
    return b;
}

Session::Session(const ServerOptions& options) : state_(std::make_unique<State>(options)) {}

Session::~Session() {
    // Only a logged-in session has an engine. Exceptions are swallowed here because a destructor
    // must not throw.
    if (!state_->engine) return;
    try {
        if (state_->engine->transactionCount() > 0) state_->engine->execute("ROLLBACK TRANSACTION");
    } catch (const std::exception&) {
        // the connection is going away; the engine's own close undoes the rest
    }
}

bool Session::loggedIn() const {
    return state_->loggedIn;
}
const std::string& Session::login() const {
    return state_->login;
}
std::uint32_t Session::packetSize() const {
    return state_->packetSize;
}

Session::PreLoginReply Session::preLogin(std::span<const std::uint8_t> payload) {
    if (state_->preLoginSeen || state_->loggedIn) throw ProtocolError("PRELOGIN sent twice");
    const PreLoginRequest request = parsePreLogin(payload);
    state_->preLoginSeen = true;
    const auto& o = state_->options;
    const EncryptOption asked = request.encryption.value_or(EncryptOption::Off);
    // This default (NotSupported, no encryption) stands when there is no certificate, or when the
    // client says it cannot encrypt. With a certificate and a client asking Off, the answer is Off
    // with LoginOnly, so only the login is encrypted.
    EncryptOption answer = EncryptOption::NotSupported;
    Encryption agreed = Encryption::None;
    // When TLS is required, every client answer except NotSupported is upgraded to Required with
    // full encryption. A missing ENCRYPTION option counts as Off.
    if (o.tlsRequired) {
        if (!o.tlsAvailable) throw ProtocolError("encryption required without a certificate");
        if (asked == EncryptOption::NotSupported)
            throw ProtocolError("the client cannot encrypt and this server requires it");
        answer = EncryptOption::Required;
        agreed = Encryption::Full;
    } else if (o.tlsAvailable) {
        switch (asked) {
            case EncryptOption::Off:
                answer = EncryptOption::Off;
                agreed = Encryption::LoginOnly;
                break;
            case EncryptOption::On:
            case EncryptOption::Required:
                answer = EncryptOption::On;
                agreed = Encryption::Full;
                break;
            case EncryptOption::NotSupported:
                break;
        }
    }
    return {preLoginReply(kProgramVersion, 0, answer), agreed};
}

std::vector<std::uint8_t> Session::handle(PacketType type, std::span<const std::uint8_t> payload) {
    State& s = *state_;
    // LOGIN7 and ATTENTION are the only message types accepted before login.
    if (type == PacketType::Login7) {
        if (s.loggedIn) throw ProtocolError("LOGIN7 on a session already logged in");
        return s.login7(payload);
    }
    if (type == PacketType::Attention) return attentionAck();
    if (!s.loggedIn) throw ProtocolError("request before login");
    switch (type) {
        case PacketType::SqlBatch:
            return s.sqlBatch(payload);
        case PacketType::Rpc:
            return s.rpc(payload);
        case PacketType::TransactionManager:
            return s.transactionManager(payload);
        default:
            throw ProtocolError("packet type " + std::to_string(static_cast<int>(type)) +
                                " is not served");
    }
}

void Session::cancel() {
    State& s = *state_;
    // The flag is set even when no request is running, so a request that has not yet reached
    // beginRequest will skip execution. interrupt() is called only while the engine is inside a
    // request.
    std::lock_guard lock(s.mutex);
    s.cancelRequested = true;
    if (s.running && s.engine) s.engine->interrupt();
}

std::vector<std::uint8_t> Session::attentionAck() {
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelRequested = false;
    }
    TokenWriter out;
    out.done(DoneKind::Done, kDoneAttention, 0, 0);
    return out.take();
}

bool Session::State::beginRequest() {
    std::lock_guard lock(mutex);
    // A cancel that arrived before execution started makes the caller skip the engine entirely.
    if (cancelRequested) return false;
    running = true;
    return true;
}

bool Session::State::endRequest() {
    std::lock_guard lock(mutex);
    running = false;
    const bool cancelled = cancelRequested;
    // Reads and clears the flag in one locked step, so each cancel is reported only once.
    cancelRequested = false;
    return cancelled;
}

std::vector<std::uint8_t> Session::State::login7(std::span<const std::uint8_t> payload) {
    const Login7 request = parseLogin7(payload);
    if (request.tdsVersion < kTds72) throw ProtocolError("TDS versions before 7.2 are not served");
    TokenWriter out;
    auto refuse = [&] {
        MessageToken m;
        m.number = 18456;
        m.state = 1;
        m.severity = 14;
        m.text = "Login failed for user '" + request.userName + "'.";
        m.server = options.serverName;
        out.message(m);
        out.done(DoneKind::Done, kDoneError, 0, 0);
        return out.take();
    };
    // Integrated-security logins get the same refusal as a failed engine open: ERROR 18456 with
    // severity 14, then DONE with the error bit.
    if (request.integratedSecurity) return refuse();
    try {
        engine = server::Engine::open(options.databasePath, request.userName, request.password);
    } catch (const std::exception&) {
        return refuse();
    }
    auto& settings = engine->settings();
    settings.noCount = options.defaultNoCount;
    settings.xactAbort = options.xactAbortDefault;
    settings.compatibilityLevel = options.compatibilityLevel;

    login = request.userName;
    database = request.database.empty() ? "QOR" : request.database;
    // A size of zero means the default of 4096. The value is clamped to between 512 and
    // max(maxPacketSize, 512), then capped at 32767. For example, 100 becomes 512, and 65535 with
    // the default options becomes 32767.
    const std::uint32_t asked = request.packetSize == 0 ? 4096 : request.packetSize;
    packetSize = std::clamp<std::uint32_t>(
        asked, kMinPacketSize, std::max<std::uint32_t>(options.maxPacketSize, kMinPacketSize));
    packetSize = std::min<std::uint32_t>(packetSize, 32767);

    out.envChange(EnvChange::Database, database, "master");
    out.envChangeBytes(EnvChange::Collation, kCollation, {});
    out.envChange(EnvChange::Language, request.language.empty() ? "us_english" : request.language,
                  "");
    out.loginAck("Microsoft SQL Server", kProgramVersion);
    out.envChange(EnvChange::PacketSize, std::to_string(packetSize), "4096");
    out.done(DoneKind::Done, kDoneFinal, 0, 0);
    // loggedIn is set only after every token has been written, so a refused or throwing login
    // leaves the session not logged in.
    loggedIn = true;
    return out.take();
}

// Returns false, after writing ERROR 3989, when the transaction header names a descriptor other
// than the current one. A missing header or a zero descriptor is accepted. The total length counts
// its own four bytes, and so does each header's length, hence the minus 4. A header needs at least
// 6 bytes to hold its length and type.
bool Session::State::readHeaders(PayloadReader& r, TokenWriter& out) {
    const std::size_t start = r.position();
    const std::uint32_t total = r.u32();
    if (total < 4 || total - 4 > r.remaining())
        throw ProtocolError("ALL_HEADERS length out of range");
    std::uint64_t descriptor = 0;
    bool hasDescriptor = false;
    while (r.position() - start < total) {
        const std::uint32_t length = r.u32();
        if (length < 6 || length - 4 > total - (r.position() - start))
            throw ProtocolError("header length out of range");
        // Each header is read through its own bounded reader. Unknown header types are skipped by
        // length, and a short transaction header throws instead of reading into the next header.
        PayloadReader header(r.take(length - 4));
        const std::uint16_t type = header.u16();
        if (type == kHeaderTransaction) {
            descriptor = header.u64();
            header.u32();  // outstanding requests
            hasDescriptor = true;
        }
    }
    if (!hasDescriptor || descriptor == 0 || descriptor == transaction) return true;
    MessageToken m;
    m.number = 3989;
    m.state = 1;
    m.severity = 16;
    m.text =
        "New request is not allowed to start because it should come with valid transaction "
        "descriptor.";
    m.server = options.serverName;
    out.message(m);
    out.done(DoneKind::Done, kDoneError, 0, 0);
    return false;
}

std::vector<std::uint8_t> Session::State::sqlBatch(std::span<const std::uint8_t> payload) {
    PayloadReader r(payload);
    TokenWriter out;
    if (!readHeaders(r, out)) return out.take();
    const std::string text = utf16leToUtf8(r.take(r.remaining()));
    const int before = engine->transactionCount();
    bool failed = false;
    // If a cancel was already pending, nothing runs, and the reply ends with only the ATTN DONE.
    if (beginRequest()) {
        try {
            const values::BatchResult result = engine->execute(text);
            writeResults(out, result, false);
        } catch (const server::Cancelled&) {
        } catch (const server::Error& e) {
            writeError(out, e, false);
            failed = true;
        }
    }
    const bool cancelled = endRequest();
    transactionChanges(out, before, failed);
    // When cancelled, the reply ends with DONE(ATTN). Otherwise a final DONE is added on error, or
    // when the results do not already end with a plain DONE.
    if (cancelled)
        out.done(DoneKind::Done, kDoneAttention, 0, 0);
    else if (failed || !out.endsWithDone(DoneKind::Done))
        out.done(DoneKind::Done, failed ? kDoneError : kDoneFinal, 0, 0);
    return out.take();
}

void Session::State::beginTransactionChange(TokenWriter& out) {
    // Each new outermost transaction takes the next counter value. Later ALL_HEADERS must carry
    // that value.
    transaction = ++lastTransaction;
    out.envChangeBytes(EnvChange::BeginTransaction, descriptorBytes(transaction), {});
}

void Session::State::endTransactionChange(TokenWriter& out, bool committed) {
    out.envChangeBytes(committed ? EnvChange::CommitTransaction : EnvChange::RollbackTransaction,
                       {}, descriptorBytes(transaction));
    // With no transaction open, readHeaders rejects any nonzero descriptor.
    transaction = 0;
}

void Session::State::transactionChanges(TokenWriter& out, int before, bool failed) {
    const int after = engine->transactionCount();
    // Only moves between zero and nonzero counts are reported. A nested BEGIN that goes from 1 to
    // 2 writes nothing. A failed batch that ends with no transaction reports a rollback.
    if (before == 0 && after > 0) beginTransactionChange(out);
    if (before > 0 && after == 0) endTransactionChange(out, !failed);
}

std::vector<std::uint8_t> Session::State::transactionManager(
    std::span<const std::uint8_t> payload) {
    PayloadReader r(payload);
    TokenWriter out;
    if (!readHeaders(r, out)) return out.take();
    const std::uint16_t request = r.u16();
    bool beginNew = false;
    const char* statement = nullptr;
    switch (request) {
        case kTmBegin:
            r.u8();  // isolation level: the engine has one
            r.bVarchar();
            statement = "BEGIN TRANSACTION";
            break;
        case kTmCommit:
        case kTmRollback:
            r.bVarchar();
            // The low bit of the optional flags byte asks for a new transaction after the commit
            // or rollback. The new transaction's isolation byte and name are then skipped.
            if (r.remaining() > 0 && (r.u8() & 0x01) != 0) {
                beginNew = true;
                r.u8();
                r.bVarchar();
            }
            statement = request == kTmCommit ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION";
            break;
        // Any other request type gets ERROR 8509 without the engine being touched.
        default: {
            MessageToken m;
            m.number = 8509;
            m.severity = 16;
            m.text = "Distributed transactions are not supported by this server.";
            m.server = options.serverName;
            out.message(m);
            out.done(DoneKind::Done, kDoneError, 0, 0);
            return out.take();
        }
    }
    const int before = engine->transactionCount();
    bool failed = false;
    try {
        engine->execute(statement);
    } catch (const server::Error& e) {
        writeError(out, e, false);
        failed = true;
    }
    const int after = engine->transactionCount();
    // A commit that failed but still ended the transaction is reported as a rollback.
    if (request == kTmBegin) {
        if (before == 0 && after > 0) beginTransactionChange(out);
    } else if (before > 0 && after == 0) {
        endTransactionChange(out, request == kTmCommit && !failed);
    }
    // Runs only when the commit or rollback succeeded. Its begin change is written after the end
    // change above.
    if (beginNew && !failed) {
        try {
            engine->execute("BEGIN TRANSACTION");
            beginTransactionChange(out);
        } catch (const server::Error& e) {
            writeError(out, e, false);
            failed = true;
        }
    }
    out.done(DoneKind::Done, failed ? kDoneError : kDoneFinal, 0, 0);
    return out.take();
}

}  // namespace tds
