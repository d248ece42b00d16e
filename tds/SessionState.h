#pragma once

// The inside of a Session, shared by its source files (login and batches, results,
// remote procedure calls).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/Engine.h"
#include "tds/PayloadReader.h"
#include "tds/Rpc.h"
#include "tds/Session.h"
#include "tds/TokenWriter.h"

namespace tds {

// A statement kept by sp_prepare / sp_prepexec until sp_unprepare.
struct PreparedStatement {
    std::string text;
    std::string declarations;  // "@P1 int,@P2 nvarchar(12)"
};

struct Session::State {
    explicit State(const ServerOptions& o) : options(o) {}

    ServerOptions options;
    std::unique_ptr<server::Engine> engine;
    std::string login;
    std::string database;
    std::uint32_t packetSize = 4096;
    bool preLoginSeen = false;
    bool loggedIn = false;

    // The transaction descriptor handed out by the last ENVCHANGE "begin", 0 when none.
    std::uint64_t transaction = 0;
    std::uint64_t lastTransaction = 0;

    std::mutex mutex;  // guards running and cancelRequested
    bool running = false;
    bool cancelRequested = false;

    std::map<std::int32_t, PreparedStatement> prepared;
    std::int32_t nextHandle = 1;

    std::vector<std::uint8_t> login7(std::span<const std::uint8_t> payload);
    std::vector<std::uint8_t> sqlBatch(std::span<const std::uint8_t> payload);
    std::vector<std::uint8_t> rpc(std::span<const std::uint8_t> payload);
    std::vector<std::uint8_t> transactionManager(std::span<const std::uint8_t> payload);

    // Reads ALL_HEADERS; false (with the error written) when the transaction descriptor
    // is not the one this session handed out.
    bool readHeaders(PayloadReader& r, TokenWriter& out);
    // Marks the start of a request; false when a cancel already came for it.
    bool beginRequest();
    // Marks its end; true when a cancel came meanwhile (the reply must acknowledge it).
    bool endRequest();

    // Writes a batch's results in the order its statements ran. Inside a procedure call
    // (`inProcedure`) every statement's DONE is a DONEINPROC.
    void writeResults(TokenWriter& out, const values::BatchResult& result, bool inProcedure);
    // The results before the error, then the ERROR token (and the "statement has been
    // terminated" note after a constraint error); the caller ends with a DONE.
    void writeError(TokenWriter& out, const server::Error& e, bool inProcedure);
    // One request of an RPC message, ending with its DONEPROC; false when it failed.
    bool runRpcRequest(TokenWriter& out, RpcRequest& request);
    void writeMessage(TokenWriter& out, int number, int state, int severity,
                      const std::string& text, const std::string& procedure, int line);
    // ENVCHANGE 8/9/10 when the request began or ended a transaction.
    void transactionChanges(TokenWriter& out, int before, bool failed);
    void beginTransactionChange(TokenWriter& out);
    void endTransactionChange(TokenWriter& out, bool committed);
};

// The descriptor as its 8 bytes on the wire.
std::vector<std::uint8_t> descriptorBytes(std::uint64_t descriptor);

}  // namespace tds
