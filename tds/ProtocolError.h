#pragma once

#include <stdexcept>

namespace tds {

// A protocol violation or a limit exceeded: the transport logs `what()` and disconnects.
class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tds
