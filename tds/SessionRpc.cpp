// Remote procedure calls: sp_executesql, the prepare/execute family with its handle
// table, and procedures called by name.

#include <cctype>
#include <limits>

#include "tds/SessionState.h"

namespace tds {

namespace {

// Caps how many statements one session may keep prepared; since the cap is far below the count of
// positive int32 handles, the free-handle search in the Prepare case always finds one.
constexpr std::size_t kMaxPrepared = 10000;

// One item of a declaration list such as "@P2 nvarchar(12) OUTPUT": the name as written, the type
// lowercased, and whether a trailing OUTPUT or OUT marks it.
struct Declaration {
    std::string name;
    std::string type;
    bool output = false;
};

std::string lower(std::string s) {
    // Casting to unsigned char first keeps std::tolower defined for bytes above 0x7F.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "@P1 int,@P2 nvarchar(12) OUTPUT" → its parameters.
std::vector<Declaration> parseDeclarations(const std::string& text) {
    std::vector<Declaration> out;
    // items starts with one empty string so the first character has a place to go; commas inside
    // parentheses, as in "decimal(10,2)", raise depth and do not split.
    std::vector<std::string> items(1);
    int depth = 0;
    for (char c : text) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            items.emplace_back();
            continue;
        }
        items.back() += c;
    }
    // Each item is split into words at runs of whitespace: "@P2 nvarchar(12) OUTPUT" gives three
    // words, while an empty list or a blank item gives none and is skipped.
    for (const auto& item : items) {
        std::vector<std::string> words(1);
        for (char c : item) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                if (!words.back().empty()) words.emplace_back();
            } else {
                words.back() += c;
            }
        }
        if (words.back().empty()) words.pop_back();
        if (words.empty()) continue;
        Declaration d;
        d.name = words[0];
        if (words.size() > 1) d.type = lower(words[1]);
        const std::string last = lower(words.back());
        // At least three words are required, so in "@P1 out" the word out is read as the type, not
        // as an OUTPUT marker.
        d.output = words.size() > 2 && (last == "output" || last == "out");
        out.push_back(d);
    }
    return out;
}

// A shared empty string stands in when the value is not text, so a non-string parameter reads as
// empty SQL or empty declarations.
const std::string& textOf(const RpcParameter& p) {
    static const std::string empty;
    if (auto s = std::get_if<std::string>(&p.value.value)) return *s;
    return empty;
}

std::optional<std::int32_t> intOf(const RpcParameter& p) {
    // Only int64 values count, narrowed to 32 bits by the cast; any other value gives no handle.
    if (auto i = std::get_if<std::int64_t>(&p.value.value)) return static_cast<std::int32_t>(*i);
    return std::nullopt;
}

values::Type typeOf(const std::string& sqlType) {
    // Cuts at the first '(', so "decimal(10,2)" is looked up as "decimal"; names must match
    // exactly as listed, and any other or empty type becomes Text.
    const std::string base = sqlType.substr(0, sqlType.find('('));
    if (base == "int" || base == "bigint" || base == "smallint" || base == "tinyint" ||
        base == "bit")
        return values::Type::Integer;
    if (base == "float" || base == "real" || base == "decimal" || base == "numeric" ||
        base == "money" || base == "smallmoney")
        return values::Type::Float;
    if (base == "datetime" || base == "datetime2" || base == "smalldatetime" || base == "date" ||
        base == "time" || base == "datetimeoffset")
        return values::Type::DateTime;
    return values::Type::Text;
}

// A server::Error for a call the client got wrong, numbered as SQL Server numbers it.
server::Error callError(const std::string& text, int number) {
    return server::Error(text, number, 16, 1);
}

}  // namespace

std::vector<std::uint8_t> Session::State::rpc(std::span<const std::uint8_t> payload) {
    PayloadReader r(payload);
    TokenWriter out;
    // When readHeaders rejects the transaction descriptor, the reply holds only what it wrote and
    // no request runs.
    if (!readHeaders(r, out)) return out.take();
    std::vector<RpcRequest> requests = parseRpcRequests(r);
    // All requests are parsed first; if a cancel already came, none runs, and a cancel during one
    // stops the rest.
    if (beginRequest()) {
        for (auto& request : requests) {
            bool cancelled = false;
            try {
                runRpcRequest(out, request);
            } catch (const server::Cancelled&) {
                cancelled = true;
            }
            if (cancelled) break;
        }
    }
    // endRequest reports whether a cancel came while the requests ran; the reply then ends with a
    // DONE carrying the attention bit.
    if (endRequest()) out.done(DoneKind::Done, kDoneAttention, 0, 0);
    return out.take();
}

bool Session::State::runRpcRequest(TokenWriter& out, RpcRequest& request) {
    // The count before the call lets transactionChanges tell whether this request began or ended a
    // transaction.
    const int before = engine->transactionCount();
    auto& ps = request.parameters;
    // bound and boundAt stay parallel: bound[k] came from request parameter boundAt[k], which
    // supplies the ordinal and name of each RETURNVALUE written below.
    std::vector<server::Parameter> bound;  // the statement's parameters, for OUTPUT values
    std::vector<std::size_t> boundAt;      // their places among the request's parameters
    std::optional<std::int32_t> newHandle;
    std::int32_t status = 0;
    bool failed = false;

    // Binds the request's parameters from `first` on to the declared ones.
    auto bind = [&](std::size_t first, const std::string& declarations) {
        const auto decl = parseDeclarations(declarations);
        for (std::size_t i = first; i < ps.size(); ++i) {
            const std::size_t k = i - first;
            server::Parameter p;
            // An unnamed request parameter takes the k-th declared name and an untyped one the
            // k-th declared type; parameters past the end of the declarations keep only what they
            // carry.
            p.name = ps[i].name.empty() && k < decl.size() ? decl[k].name : ps[i].name;
            p.value = ps[i].value.value;
            p.sqlType = ps[i].value.sqlType;
            if (p.sqlType.empty() && k < decl.size()) p.sqlType = decl[k].type;
            p.subMillisecond = ps[i].value.subMillisecond;
            p.isOutput = ps[i].isOutput;
            bound.push_back(std::move(p));
            boundAt.push_back(i);
        }
    };
    auto run = [&](const std::string& text) {
        const values::BatchResult result = engine->executeWithParameters(text, bound);
        writeResults(out, result, true);
    };

    try {
        switch (static_cast<RpcProcedure>(request.procedureId)) {
            case RpcProcedure::ExecuteSql:
                if (ps.empty()) throw callError("Procedure expects parameter '@statement'.", 201);
                // For sp_executesql parameter 0 is the statement, 1 its declarations, and the
                // values start at 2.
                bind(2, ps.size() > 1 ? textOf(ps[1]) : std::string());
                run(textOf(ps[0]));
                break;
            case RpcProcedure::Prepare:
            case RpcProcedure::PrepExec: {
                // Parameters here are the handle (0), the declarations (1) and the statement (2);
                // for sp_prepexec the values start at 3, so the handle is never bound and is not
                // returned twice.
                if (ps.size() < 3) throw callError("Procedure expects parameter '@stmt'.", 201);
                // a client that prepares without ever unpreparing must not exhaust memory
                if (prepared.size() >= kMaxPrepared)
                    throw callError("There is insufficient system memory to prepare the statement.",
                                    701);
                std::int32_t handle = nextHandle;
                // Skips handles in use and non-positive ones and wraps from max-1 to 1: with
                // nextHandle 5 and handles 5 and 6 taken, the statement gets 7 and nextHandle
                // becomes 8.
                while (prepared.count(handle) != 0 || handle <= 0)
                    handle =
                        handle >= std::numeric_limits<std::int32_t>::max() - 1 ? 1 : handle + 1;
                nextHandle =
                    handle >= std::numeric_limits<std::int32_t>::max() - 1 ? 1 : handle + 1;
                prepared[handle] = {textOf(ps[2]), textOf(ps[1])};
                // Set before anything runs, so a statement that then fails under sp_prepexec stays
                // prepared and its handle is still returned.
                newHandle = handle;
                if (request.procedureId == static_cast<std::uint16_t>(RpcProcedure::PrepExec)) {
                    bind(3, textOf(ps[1]));
                    run(textOf(ps[2]));
                }
                break;
            }
            case RpcProcedure::Execute: {
                auto handle = ps.empty() ? std::nullopt : intOf(ps[0]);
                auto it = handle ? prepared.find(*handle) : prepared.end();
                // A missing handle, a non-integer first parameter or no parameters at all give
                // error 8179, with 0 as the number when no handle was read.
                if (it == prepared.end())
                    throw callError("Could not find prepared statement with handle " +
                                        std::to_string(handle.value_or(0)) + ".",
                                    8179);
                const PreparedStatement statement = it->second;
                bind(1, statement.declarations);
                run(statement.text);
                break;
            }
            case RpcProcedure::Unprepare: {
                auto handle = ps.empty() ? std::nullopt : intOf(ps[0]);
                // An unknown handle, a non-integer one or none at all is ignored without an error.
                if (handle) prepared.erase(*handle);
                break;
            }
            case RpcProcedure::None: {
                std::vector<values::Argument> args;
                for (std::size_t i = 0; i < ps.size(); ++i) {
                    // A named parameter left to its default is not passed, so the procedure
                    // applies its own default; an unnamed one is still passed by position.
                    if (ps[i].useDefault && !ps[i].name.empty()) continue;
                    values::Argument a;
                    a.name = ps[i].name;
                    a.value = ps[i].value.value;
                    a.type = typeOf(ps[i].value.sqlType);
                    a.isOutput = ps[i].isOutput;
                    args.push_back(std::move(a));
                    boundAt.push_back(i);
                }
                const values::BatchResult result =
                    engine->callProcedure(request.procedureName, args);
                writeResults(out, result, true);
                status = static_cast<std::int32_t>(result.returnValue.value_or(0));
                // bound is filled from args after the call so the shared OUTPUT loop below can
                // read the values at the same positions as boundAt.
                for (std::size_t k = 0; k < args.size(); ++k) {
                    server::Parameter p;
                    p.value = args[k].value;
                    p.isOutput = args[k].isOutput;
                    bound.push_back(std::move(p));
                }
                break;
            }
            default:
                throw callError("The procedure number " + std::to_string(request.procedureId) +
                                    " is not served.",
                                2812);
        }
    } catch (const server::Cancelled&) {
        // Cancellation passes through so rpc stops the remaining requests; any other server::Error
        // becomes an ERROR token and return status -6.
        throw;
    } catch (const server::Error& e) {
        writeError(out, e, true);
        failed = true;
        status = -6;
    }

    // The return status comes first, then the new handle as RETURNVALUE ordinal 0, then OUTPUT
    // values, which are skipped after a failure.
    out.returnStatus(status);
    if (newHandle)
        out.returnValue(0, ps[0].name, WireType{WireTypeId::IntN, 4, 0, 0},
                        std::int64_t{*newHandle});
    if (!failed) {
        for (std::size_t k = 0; k < bound.size(); ++k) {
            const RpcParameter& p = ps[boundAt[k]];
            if (!p.isOutput) continue;
            // The wire type follows the type the client sent for that parameter, while the value
            // is the one held in bound.
            out.returnValue(static_cast<std::uint16_t>(boundAt[k]), p.name,
                            wireTypeForOutput(p.value.type), bound[k].value);
        }
    }
    transactionChanges(out, before, failed);
    // Each request ends with a DONEPROC; a DONE written after it sets MORE on it.
    out.done(DoneKind::DoneProc, failed ? kDoneError : kDoneFinal, 0, 0);
    return !failed;
}

}  // namespace tds
