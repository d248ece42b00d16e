#pragma once

#include "db/Error.h"

namespace db {

// Transactions nest as SQL Server's do, counted on the client: only the outermost begin
// and commit reach the server, and a rollback at any depth ends them all. When the
// server ends a transaction on its own (an error under XACT_ABORT, a deadlock victim),
// the backend reports it with serverEnded(): from then on nothing may run as if the
// transaction were still open (a later write would be committed alone, outside the
// unit it belongs to) until the program rolls the unit back.
class TransactionNesting {
  public:
    // True when the server must be told to begin one.
    bool begin() {
        throwIfEnded();
        return depth_++ == 0;
    }
    // True when the outermost commit is reached and the server must be told.
    bool commit() {
        throwIfEnded();
        if (depth_ == 0) return false;
        return --depth_ == 0;
    }
    // True when the server still holds a transaction to roll back.
    bool rollback() {
        bool open = depth_ > 0 && !ended_;
        depth_ = 0;
        ended_ = false;
        return open;
    }
    // The outermost commit failed: the server may still hold the transaction, so a
    // rollback must still be sent.
    void commitFailed() { depth_ = 1; }
    int depth() const { return depth_; }
    bool active() const { return depth_ > 0; }

    void serverEnded() {
        if (depth_ > 0) ended_ = true;
    }
    // Throws while a transaction the program still counts as open has ended on the server.
    void throwIfEnded() const {
        if (ended_)
            throw Error(
                "The server has rolled the transaction back after an error; nothing more "
                "is run until the program rolls it back too.",
                0, "25000");
    }

  private:
    int depth_ = 0;
    bool ended_ = false;
};

}  // namespace db
