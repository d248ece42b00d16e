#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "tds/net/ListenAddress.h"

namespace tds::net {

// How the server meets the network; the same for every connection.
struct NetOptions {
    ListenAddress listen;
    // PEM files; both or neither. With them every client must encrypt the whole session,
    // unless tlsOptional lets a client that asks for no encryption protect only its login.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
    bool tlsOptional = false;
    // Connections over this number are closed as soon as they are accepted.
    std::size_t maxConnections = 100;
    // A connection that has not logged in by then is closed.
    std::chrono::milliseconds loginTimeout{10'000};
    // A message the client started must be complete within this time.
    std::chrono::milliseconds readTimeout{30'000};
    // The client must take the answer's bytes at least this often.
    std::chrono::milliseconds writeTimeout{60'000};
    // Threads that run requests (each connection runs one request at a time).
    unsigned workerThreads = 16;
    // SIGTERM and SIGINT end run() cleanly.
    bool handleSignals = true;
};

}  // namespace tds::net
