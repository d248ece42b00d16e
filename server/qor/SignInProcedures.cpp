// GET_USER: the user check of the sign-in window.

#include <cctype>

#include "Contract.h"
#include "SqlRows.h"

namespace server::qor {

namespace {

// Fallbacks used when the settings table has no usable value for the version row or the
// password-days row.
constexpr std::int64_t defaultVersion = 29;
constexpr std::int64_t defaultPasswordDays = 90;

const char* const wrongLoginText = "Неверный логин или пароль.";
const char* const blockedText =
    "Учётная запись заблокирована. Обратитесь к администратору системы QOR.";
const char* const badNewDigestText = "Новый пароль передан в неверном виде.";
const char* const sameNewPasswordText = "Новый пароль должен отличаться от прежнего.";

// Reads id_field from the VuzDefaults row keyed by `row`. A missing row, a NULL, or text that is
// not a whole integer gives `fallback`, because asInt returns it for any value it cannot convert.
std::int64_t setting(ProcedureContext& ctx, int row, std::int64_t fallback) {
    auto v = scalar(ctx.db(), "SELECT id_field FROM VuzDefaults WHERE id_vuz_defaults = ?1",
                    {std::int64_t{row}});
    if (!v || isNull(*v)) return fallback;
    return asInt(*v, fallback);
}

// True only for exactly 32 characters that are all hexadecimal digits, in either case; the caller
// upper-cases first, so the later equality test ignores case.
bool isDigest(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Builds the one-row result set the sign-in window reads. Refusals and successes share this shape,
// so the column list and order must stay the same for both.
ResultSet answer(const std::string& serverLogin, const std::string& serverPassword,
                 std::int64_t loginId, std::int64_t state, const std::string& message,
                 std::int64_t version) {
    ResultSet rs;
    rs.columns = {{"server_login", Type::Text, 20},   {"server_password", Type::Text, 20},
                  {"id_qor_login", Type::Integer, 0}, {"pwd_state", Type::Integer, 0},
                  {"message", Type::Text, 200},       {"version", Type::Integer, 0}};
    rs.rows.push_back({serverLogin, serverPassword, loginId, state, message, version});
    return rs;
}

// Checks run in order: the login exists, it is not blocked, the digest matches, then an optional
// password change. The first failing check ends the call, and every outcome, refused or not,
// writes one log row and answers with one result set.
void getUser(ProcedureContext& ctx) {
    const std::string login = asText(ctx.arg("@login"));
    const std::string digest = upper(asText(ctx.arg("@digest")));
    const Value& newArg = ctx.arg("@newDigest");
    // Both settings are read on each call, so a changed setting applies at the next sign-in;
    // `version` is returned on refusals as well as on success.
    const std::int64_t version = setting(ctx, 40, defaultVersion);
    const std::int64_t validDays = setting(ctx, 41, defaultPasswordDays);

    // Logs the login as typed, with the caller's program, ip and comp arguments; a refusal logs
    // its own message text as the outcome.
    auto log = [&](const std::string& outcome) {
        exec(ctx.db(),
             "INSERT INTO QOR_LoginLog (login, program, ip, comp, outcome) "
             "VALUES (?1, ?2, ?3, ?4, ?5)",
             {login, ctx.arg("@program"), ctx.arg("@ip"), ctx.arg("@comp"), outcome});
    };
    // A refusal answers with empty server credentials, id 0 and state 0, so the caller gets
    // nothing but the message.
    auto refuse = [&](const std::string& text) {
        log(text);
        ctx.addResultSet(answer("", "", 0, 0, text, version));
    };

    auto rs = select(ctx.db(),
                     "SELECT id_qor_login, pwd_digest, blocked, server_login_enc, "
                     "server_password_enc, "
                     "CAST(julianday('now', 'localtime') - julianday(pwd_date) AS INT) "
                     "FROM QOR_Login WHERE login = ?1",
                     {login},
                     {{"id", Type::Integer},
                      {"digest", Type::Text},
                      {"blocked", Type::Integer},
                      {"sl", Type::Text},
                      {"sp", Type::Text},
                      {"age", Type::Integer}});
    // an unknown login and a wrong password read the same, so the answer does not tell
    // which logins exist
    if (rs.rows.empty()) return refuse(wrongLoginText);
    const auto& row = rs.rows[0];
    if (asInt(row[2]) != 0) return refuse(blockedText);
    // Both sides are upper-cased, so a stored and a sent digest that differ only in the case of
    // hex letters still match.
    if (upper(asText(row[1])) != digest) return refuse(wrongLoginText);

    // Whole days since pwd_date. When pwd_date is NULL the cast yields NULL and asInt falls back
    // to 0, so such a login gets the full validity period.
    std::int64_t age = asInt(row[5]);
    // A non-null @newDigest asks for a change, which is reached only after the current digest
    // matched; the new one must be 32 hex digits and must differ from the current one.
    if (!isNull(newArg)) {
        std::string newDigest = upper(asText(newArg));
        if (!isDigest(newDigest)) return refuse(badNewDigestText);
        if (newDigest == digest) return refuse(sameNewPasswordText);
        exec(ctx.db(),
             "UPDATE QOR_Login SET pwd_digest = ?1, "
             "pwd_date = strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') "
             "WHERE id_qor_login = ?2",
             {newDigest, row[0]});
        // The stored date was just set to now, so the days left start again from the full period.
        age = 0;
        log("смена пароля");
    } else {
        log("вход");
    }
    // pwd_state is the days left: with validDays 90 and a password 85 days old it is 5, and it
    // goes negative once the age passes the period.
    ctx.addResultSet(
        answer(asText(row[3]), asText(row[4]), asInt(row[0]), validDays - age, "", version));
}

}  // namespace

// Registers GET_USER with its parameters in this order; @login and @digest get no default, and
// every later parameter defaults to NULL.
void registerSignIn(Registry& registry) {
    auto text = [](const char* name, std::optional<Value> def = std::nullopt) {
        return ParameterDef{name, Type::Text, 0, std::move(def), false};
    };
    Value null = std::monostate{};
    registry.addProcedure({"GET_USER",
                           1,
                           {text("@login"), text("@digest"), text("@newDigest", null),
                            text("@program", null), text("@ip", null), text("@comp", null),
                            text("@login2", null), text("@flag", null), text("@len", null)},
                           getUser});
}

}  // namespace server::qor
