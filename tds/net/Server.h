#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "tds/Session.h"
#include "tds/net/NetOptions.h"

namespace tds::net {

class Connection;
class TlsContext;

// A setting the server cannot start with (an address that needs TLS, a port in use, a
// certificate that does not load); the text says which and why.
class StartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The TDS endpoint: accepts connections on one address, gives each its own Session (and
// so its own engine over the shared database file), and runs until stop() or, when asked,
// SIGTERM/SIGINT. Connections over the limit are refused with a log line.
class Server {
  public:
    using LogSink = std::function<void(const std::string&)>;

    // Binds the address; throws StartError.
    Server(ServerOptions protocol, NetOptions net, LogSink log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The address actually bound (the port chosen by the system when 0 was asked).
    ListenAddress boundAddress() const;

    // Serves until stopped; then closes every connection (a running request is cancelled,
    // each session rolls back its open transaction) and waits for the workers.
    void run();
    // Thread-safe and signal-free: ends run().
    void stop();

  private:
    void accept();
    void shutdown(const std::string& why);

    ServerOptions protocol_;
    NetOptions net_;
    LogSink log_;
    std::unique_ptr<TlsContext> tls_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::signal_set signals_;
    asio::steady_timer retry_;
    asio::thread_pool workers_;
    std::map<std::uint64_t, std::shared_ptr<Connection>> connections_;
    std::uint64_t nextId_ = 1;
    bool stopping_ = false;
};

}  // namespace tds::net
