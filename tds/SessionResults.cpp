// How a batch's outcome becomes tokens: result sets, each statement's DONE with its row
// count, messages where they arose, errors after what ran before them.

#include <algorithm>

#include "tds/SessionState.h"

namespace tds {

namespace {

constexpr std::uint16_t kCommandSelect = 0xC1;

// A result set without columns writes nothing, not even its rows. Each column's wire type is
// chosen from the column together with its rows.
void writeResultSet(TokenWriter& out, const values::ResultSet& rs) {
    std::vector<std::string> names;
    std::vector<WireType> types;
    std::vector<bool> nullable;
    for (std::size_t i = 0; i < rs.columns.size(); ++i) {
        names.push_back(rs.columns[i].name);
        types.push_back(wireTypeForColumn(rs.columns[i], rs.rows, i));
        nullable.push_back(rs.columns[i].nullable);
    }
    if (types.empty()) return;  // a result without columns cannot be described
    out.columns(names, types, nullable);
    for (const auto& row : rs.rows) out.row(types, row);
}

}  // namespace

void Session::State::writeMessage(TokenWriter& out, int number, int state, int severity,
                                  const std::string& text, const std::string& procedure, int line) {
    MessageToken m;
    m.number = number;
    // State is clamped to 0..255 and severity to 0..25; for example, a state of 300 becomes 255.
    m.state = static_cast<std::uint8_t>(std::clamp(state, 0, 255));
    m.severity = static_cast<std::uint8_t>(std::clamp(severity, 0, 25));
    m.text = text;
    m.server = options.serverName;
    m.procedure = procedure;
    m.line = line;
    out.message(m);
}

void Session::State::writeResults(TokenWriter& out, const values::BatchResult& result,
                                  bool inProcedure) {
    std::size_t nextMessage = 0;
    // Writes each message whose afterStatement is at most the given count, advancing a shared
    // cursor so no message is written twice. For example, afterStatement 1 lands between statement
    // 0 and statement 1.
    auto messagesUpTo = [&](std::size_t statements) {
        while (nextMessage < result.messages.size() &&
               result.messages[nextMessage].afterStatement <= statements) {
            const auto& m = result.messages[nextMessage++];
            writeMessage(out, m.number, m.state, m.severity, m.text, m.procedure, m.line);
        }
    };
    // Each result set gets a DONE counting its rows. Then comes a DONE with rowsAffected, unless
    // that value is negative, and finally the messages with afterStatement 0.
    if (result.statements.empty()) {
        // an outcome without statements: its result sets, then the last count
        for (const auto& rs : result.resultSets) {
            writeResultSet(out, rs);
            out.done(inProcedure ? DoneKind::DoneInProc : DoneKind::Done, kDoneCount,
                     kCommandSelect, rs.rows.size());
        }
        if (result.rowsAffected >= 0)
            out.done(inProcedure ? DoneKind::DoneInProc : DoneKind::Done, kDoneCount, 0,
                     static_cast<std::uint64_t>(result.rowsAffected));
        messagesUpTo(0);
        return;
    }
    for (std::size_t i = 0; i < result.statements.size(); ++i) {
        messagesUpTo(i);
        const auto& st = result.statements[i];
        if (st.kind == values::StatementResult::Kind::ProcedureEnd) {
            // a procedure EXEC'd by the batch itself reports its RETURN value
            if (inProcedure || st.depth > 1) continue;
            out.returnStatus(static_cast<std::int32_t>(st.returnStatus.value_or(0)));
            out.done(DoneKind::DoneProc, kDoneFinal, 0, 0);
            continue;
        }
        // A negative or out-of-range index means the statement produced no rows.
        const bool hasRows =
            st.resultSet >= 0 && static_cast<std::size_t>(st.resultSet) < result.resultSets.size();
        if (hasRows) writeResultSet(out, result.resultSets[static_cast<std::size_t>(st.resultSet)]);
        const bool counts = st.counted && st.rowCount >= 0;
        if (!hasRows && !counts) continue;
        // For example, a SELECT of 3 rows at depth 0 gives DONE with the count bit, command 0xC1
        // and a count of 3.
        const DoneKind kind = inProcedure || st.depth > 0 ? DoneKind::DoneInProc : DoneKind::Done;
        out.done(kind, counts ? kDoneCount : kDoneFinal, hasRows ? kCommandSelect : 0,
                 counts ? static_cast<std::uint64_t>(st.rowCount) : 0);
    }
    messagesUpTo(result.statements.size());
}

void Session::State::writeError(TokenWriter& out, const server::Error& e, bool inProcedure) {
    // Results of statements that ran before the error come first. The error's severity is raised
    // to at least 11.
    if (auto partial = e.partial()) writeResults(out, *partial, inProcedure);
    writeMessage(out, e.number(), e.state(), std::max(e.severity(), 11), e.what(), e.procedure(),
                 e.line());
    const int n = e.number();
    // Errors 515, 547, 2627 and 2601 are followed by message 3621 with severity 0.
    if (n == 515 || n == 547 || n == 2627 || n == 2601)
        writeMessage(out, 3621, 0, 0, "The statement has been terminated.", e.procedure(),
                     e.line());
}

}  // namespace tds
