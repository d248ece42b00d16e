#pragma once

// A remote procedure call message: after ALL_HEADERS, one or more requests, each a
// procedure (by name, or by the number of a system procedure such as sp_executesql)
// with its parameters.

#include <cstdint>
#include <string>
#include <vector>

#include "tds/PayloadReader.h"
#include "tds/TypeCodec.h"

namespace tds {

// Numbers of the system procedures a client may call by number.
enum class RpcProcedure : std::uint16_t {
    None = 0,
    ExecuteSql = 10,
    Prepare = 11,
    Execute = 12,
    PrepExec = 13,
    Unprepare = 15,
};

struct RpcParameter {
    std::string name;       // "@P1", or empty for a positional one
    bool isOutput = false;  // sent by reference: its final value goes back
    bool useDefault = false;
    WireValue value;
};

struct RpcRequest {
    std::string procedureName;  // empty when called by number
    std::uint16_t procedureId = 0;
    std::uint16_t options = 0;
    std::vector<RpcParameter> parameters;
};

// Reads the requests after ALL_HEADERS up to the end of the payload. Throws
// ProtocolError on malformed input, more than 2,100 parameters in a request or more than
// 1,000 requests.
std::vector<RpcRequest> parseRpcRequests(PayloadReader& r);

}  // namespace tds
