#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace db {

// Every failure the dataset layer reports, from the server or from itself. The text is
// the server's own message, without the driver's "[vendor][driver]" prefixes; beside it
// the server's error number (0 when the failure is the program's own) and the SQLSTATE
// the driver derived from it, so a refusal can be checked by number and text together.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& text, int nativeError = 0, std::string sqlState = {})
        : std::runtime_error(text), nativeError_(nativeError), sqlState_(std::move(sqlState)) {}
    int nativeError() const noexcept { return nativeError_; }
    const std::string& sqlState() const noexcept { return sqlState_; }

  private:
    int nativeError_ = 0;
    std::string sqlState_;
};

// Whether the failure is the network's rather than the server's answer: the connection
// could not be made or was lost (SQLSTATE class 08), or the server did not answer within
// the time given (HYT00, HYT01), after which the request was cancelled. SQL Server's own
// lock time-out (error 1222) also arrives as HYT00, but it is the server's answer: the
// connection is fine and the row is held by another workstation (the embedded engine
// answers a file another program keeps locked with the same number and text).
inline constexpr int kLockTimeoutError = 1222;
inline bool isTimeout(const Error& e) noexcept {
    return (e.sqlState() == "HYT00" || e.sqlState() == "HYT01") &&
           e.nativeError() != kLockTimeoutError;
}
inline bool isConnectionFailure(const Error& e) noexcept {
    return e.sqlState().rfind("08", 0) == 0 || isTimeout(e);
}

// A silent exception: an event handler throws it to drop the operation it runs in
// (a refused save, a refused new row). The general error display ignores it.
class Abort : public std::exception {
  public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace db
