#pragma once

#include <QString>
#include <exception>

namespace ui {

// What a teacher is told when the network or the server lets the program down, in one
// place: the connection was lost (or the server did not answer in time) and the typed
// values are kept. A failure that follows one just reported within a second (the
// same action failing on) is not shown again, so one action gives one box; the next
// action, a moment later, hears it again while the server stays away.
class ConnectionNotice {
  public:
    // Shows the notice when `error` is a db::Error of the network (db::isConnectionFailure)
    // and returns true; any other error is left to the caller and gives false.
    static bool showIfConnectionFailure(std::exception_ptr error);
    static bool isConnectionFailure(std::exception_ptr error);

    // The texts, for the windows that word their own box around them.
    static QString lostText();
    static QString timeoutText();
    // Signing in while the server cannot be reached: `server` as the bootstrap file names
    // it.
    static QString unreachableText(const QString& server);

    // Forgets the last notice, so the next failure is shown whatever the time (tests).
    static void reset();
};

}  // namespace ui
