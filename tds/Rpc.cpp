/*
 * Parses the procedure requests of an RPC message. Each request carries a name or a number, then
 * option flags, then parameters until a separator byte or the end of the payload; parameter values
 * are read through readTypedValue. Caps on the number of requests and parameters bound the work
 * done for one message.
 */
#include "tds/Rpc.h"

namespace tds {

namespace {

constexpr std::size_t kMaxParameters = 2100;
constexpr std::size_t kMaxRequests = 1000;

bool isSeparator(std::uint8_t b) {
    return b == 0xFF || b == 0xFE || b == 0x80;
}

// Looks at the next byte without consuming it by reading from a copy. The copy has its own
// position, so the caller's reader does not move.
std::uint8_t peek(PayloadReader& r) {
    PayloadReader copy = r;
    return copy.u8();
}

}  // namespace

std::vector<RpcRequest> parseRpcRequests(PayloadReader& r) {
    std::vector<RpcRequest> requests;
    for (;;) {
        if (requests.size() >= kMaxRequests) throw ProtocolError("too many requests in one call");
        RpcRequest request;
        const std::uint16_t nameLength = r.u16();
        // A name length of 0xFFFF means the call is by procedure number instead of by name.
        if (nameLength == 0xFFFF) {
            request.procedureId = r.u16();
        } else {
            if (nameLength == 0) throw ProtocolError("procedure call without a name");
            request.procedureName = r.utf16(nameLength);
        }
        request.options = r.u16();
        while (!r.atEnd() && !isSeparator(peek(r))) {
            if (request.parameters.size() >= kMaxParameters)
                throw ProtocolError("more than 2100 parameters");
            RpcParameter p;
            p.name = r.bVarchar();
            const std::uint8_t status = r.u8();
            p.isOutput = (status & 0x01) != 0;
            p.useDefault = (status & 0x02) != 0;
            if ((status & 0x08) != 0) throw ProtocolError("encrypted parameters are not served");
            p.value = readTypedValue(r);
            request.parameters.push_back(std::move(p));
        }
        requests.push_back(std::move(request));
        if (r.atEnd()) break;
        r.u8();  // the separator
        if (r.atEnd()) break;
    }
    return requests;
}

}  // namespace tds
