// libFuzzer target for the TDS protocol: the input is a client's packet stream, read by
// the packet reader and handed message by message to sessions (PRELOGIN, LOGIN7, SQL
// batches, remote procedure calls with their typed parameters, transaction requests)
// on a scratch database. Garbage must end in tds::ProtocolError; anything else is a
// finding.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/tds/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    tdsfuzz::runInput(std::span(data, size));
    return 0;
}
