/*
 * Runs the TDS listener: the constructor checks the TLS settings and binds, run() accepts sockets
 * on io_ until shutdown, and each accepted socket becomes a Connection sharing the worker pool.
 * Connections live in a map by id and leave it through their closed callback, which runs on the
 * I/O thread. Shutdown closes the acceptor, the signal wait and the retry timer, then stops every
 * connection, so io_.run() returns once their work is gone.
 */
#include "tds/net/Server.h"

#include <asio/post.hpp>

#include <csignal>

#include "tds/net/Connection.h"
#include "tds/net/TlsContext.h"

namespace tds::net {

namespace {

// An IPv6 endpoint is bracketed for log lines, as in "[::1]:50000".
std::string endpointText(const asio::ip::tcp::endpoint& endpoint) {
    const asio::ip::address& address = endpoint.address();
    std::string host = address.to_string();
    return (address.is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(endpoint.port());
}

}  // namespace

Server::Server(ServerOptions protocol, NetOptions net, LogSink log)
    : protocol_(std::move(protocol)),
      net_(std::move(net)),
      log_(std::move(log)),
      acceptor_(io_),
      signals_(io_),
      retry_(io_),
      workers_(net_.workerThreads ? net_.workerThreads : 1) {
    // Either file alone is refused, and an address beyond loopback without a certificate is
    // refused too.
    bool certificate = !net_.tlsCertificateFile.empty() || !net_.tlsKeyFile.empty();
    if (certificate && (net_.tlsCertificateFile.empty() || net_.tlsKeyFile.empty()))
        throw StartError("--tls-cert and --tls-key go together: give both or neither");
    if (!certificate && !net_.listen.isLoopback())
        throw StartError("the address " + net_.listen.text() +
                         " reaches beyond this computer and needs --tls-cert and --tls-key: "
                         "a login's password must not cross a network in clear text");
    if (certificate) {
        try {
            tls_ = std::make_unique<TlsContext>(net_.tlsCertificateFile, net_.tlsKeyFile);
        } catch (const TlsError& e) {
            throw StartError(e.what());
        }
        // The protocol options learn whether TLS can be offered and whether every client must use
        // it; tlsOptional only lowers the requirement.
        protocol_.tlsAvailable = true;
        protocol_.tlsRequired = !net_.tlsOptional;
    } else {
        protocol_.tlsAvailable = false;
        protocol_.tlsRequired = false;
    }

    // make_address takes only numeric addresses, so "localhost" is bound as 127.0.0.1.
    std::string host = net_.listen.host == "localhost" ? "127.0.0.1" : net_.listen.host;
    std::error_code ec;
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address(host, ec), net_.listen.port);
    if (ec) throw StartError("'" + host + "' is not an IP address");
    // Each step runs only if the ones before succeeded, so the first failure is the one reported.
    acceptor_.open(endpoint.protocol(), ec);
    // reuse_address lets a restarted server bind a port whose old sockets are still in TIME_WAIT.
    if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw StartError("cannot listen on " + net_.listen.text() + ": " + ec.message());
}

Server::~Server() {
    // Workers are joined first, so no request is still running when the connections are released.
    workers_.join();
    connections_.clear();
}

ListenAddress Server::boundAddress() const {
    ListenAddress bound = net_.listen;
    std::error_code ec;
    asio::ip::tcp::endpoint endpoint = acceptor_.local_endpoint(ec);
    // When port 0 was asked for, the bound endpoint gives the port the system chose; on error the
    // configured port is kept.
    if (!ec) bound.port = endpoint.port();
    return bound;
}

void Server::run() {
    if (net_.handleSignals) {
        signals_.add(SIGINT);
        signals_.add(SIGTERM);
        signals_.async_wait([this](std::error_code ec, int signal) {
            if (!ec) shutdown(signal == SIGINT ? "SIGINT" : "SIGTERM");
        });
    }
    accept();
    io_.run();
    // A request still running was cancelled; its answer has nowhere to go, and its session
    // (with its engine) ends when the worker lets go of it.
    workers_.join();
    // io_ stopped when it ran out of work; restart() lets poll() run, without blocking, any
    // handlers the joined workers posted meanwhile.
    io_.restart();
    io_.poll();
    connections_.clear();
}

void Server::stop() {
    // Posting makes shutdown run on the I/O thread, the only thread that touches stopping_ and
    // connections_.
    asio::post(io_, [this] { shutdown("stop requested"); });
}

void Server::shutdown(const std::string& why) {
    // A second request, such as a signal after stop(), logs and closes nothing more.
    if (stopping_) return;
    stopping_ = true;
    log_("stopping (" + why + "): " + std::to_string(connections_.size()) +
         (connections_.size() == 1 ? " connection" : " connections") + " to close");
    std::error_code ec;
    acceptor_.close(ec);
    signals_.cancel(ec);
    retry_.cancel();
    // Closing removes the connection from the map: work on a copy.
    auto open = connections_;
    for (auto& [id, connection] : open) connection->stop("server stopping");
}

void Server::accept() {
    acceptor_.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
        // After shutdown closes the acceptor, the pending accept completes here, and returning
        // without a new accept ends the loop.
        if (stopping_) return;
        if (ec) {
            // Out of descriptors or a connection reset before it was taken: wait a little
            // and go on, never spin and never stop serving.
            log_("accept failed: " + ec.message());
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](std::error_code wait) {
                if (!wait && !stopping_) accept();
            });
            return;
        }
        std::error_code peerError;
        std::string peer = endpointText(socket.remote_endpoint(peerError));
        if (peerError) peer = "(unknown peer)";
        // Ids are taken for refused sockets too, so each log number names one accepted socket.
        std::uint64_t id = nextId_++;
        // With maxConnections at 100, a socket accepted while 100 are open is closed at once.
        if (connections_.size() >= net_.maxConnections) {
            log_("#" + std::to_string(id) + " " + peer + " refused: " +
                 std::to_string(connections_.size()) + " connections open, the limit");
            std::error_code ignored;
            socket.close(ignored);
        } else {
            socket.set_option(asio::ip::tcp::no_delay(true), peerError);
            Connection::Environment environment;
            environment.protocol = &protocol_;
            environment.net = &net_;
            environment.tls = tls_.get();
            environment.workers = &workers_;
            environment.log = log_;
            // Erasing the entry may drop the server's last reference to the connection.
            environment.closed = [this](std::uint64_t closed) { connections_.erase(closed); };
            auto connection =
                std::make_shared<Connection>(std::move(socket), id, peer, std::move(environment));
            connections_.emplace(id, connection);
            connection->start();
        }
        // The next accept is armed after every socket, whether it was refused or served.
        accept();
    });
}

}  // namespace tds::net
