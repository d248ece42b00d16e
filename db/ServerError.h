#pragma once

#include <string>
#include <utility>
#include <vector>

#include "db/Error.h"

namespace db {

// A refusal that came with several messages from the server and the driver (an error,
// then "The statement has been terminated."; a warning of an earlier statement of the
// batch, then the error of a later one). The text shown is the first error's; every
// message stays readable here in the order it arrived.
class ServerError : public Error {
  public:
    struct Message {
        std::string sqlState;
        int nativeError = 0;
        std::string text;  // without the driver's prefixes
    };

    ServerError(const Message& shown, std::vector<Message> messages)
        : Error(shown.text, shown.nativeError, shown.sqlState), messages_(std::move(messages)) {}

    const std::vector<Message>& messages() const noexcept { return messages_; }

  private:
    std::vector<Message> messages_;
};

}  // namespace db
