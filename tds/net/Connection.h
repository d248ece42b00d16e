#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tds/Session.h"
#include "tds/net/NetOptions.h"
#include "tds/net/PacketSplitter.h"

namespace tds::net {

class TlsChannel;
class TlsContext;

// One client's connection: reads its packets on the server's I/O thread, runs each
// request on a worker thread (so an ATTENTION read meanwhile reaches Session::cancel()),
// sends the answers, and applies the limits: login time-out, packet and message sizes,
// a message or an answer that crawls. Every way it ends is one log line.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    struct Environment {
        const ServerOptions* protocol = nullptr;
        const NetOptions* net = nullptr;
        const TlsContext* tls = nullptr;  // null without a certificate
        asio::thread_pool* workers = nullptr;
        std::function<void(const std::string&)> log;
        std::function<void(std::uint64_t id)> closed;  // called once, on the I/O thread
    };

    Connection(asio::ip::tcp::socket socket, std::uint64_t id, std::string peer,
               Environment environment);
    ~Connection();

    void start();
    // Ends the connection from the server's side (the server is stopping).
    void stop(const std::string& outcome);

  private:
    enum class Phase { PreLogin, TlsHandshake, Login, LoggedIn };
    using Clock = std::chrono::steady_clock;

    void read();
    void received(std::span<const std::uint8_t> bytes);
    void pump();
    void onMessage(Message message);
    void onPreLogin(const Message& message);
    void onHandshake(const Message& message);
    void onAttention();
    void dispatch();
    void requestDone(std::vector<std::uint8_t> reply, std::string error, bool login);
    void send(std::span<const std::uint8_t> payload, PacketType type = PacketType::TabularResult);
    void sendBytes(std::vector<std::uint8_t> bytes);
    void write();
    void tick();
    void closeAfterFlush(std::string outcome);
    void close(std::string outcome);

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    std::uint64_t id_;
    std::string peer_;
    Environment env_;
    std::shared_ptr<Session> session_;  // shared with the worker running a request
    PacketSplitter splitter_;
    std::unique_ptr<MessageReader> reader_;
    std::unique_ptr<TlsChannel> tls_;
    Encryption encryption_ = Encryption::None;
    bool decryptIn_ = false;
    bool encryptOut_ = false;
    Phase phase_ = Phase::PreLogin;
    std::uint32_t packetSize_ = 4096;
    std::string login_;

    std::deque<Message> queue_;
    bool running_ = false;
    bool attentionPending_ = false;
    std::uint64_t requests_ = 0;

    std::deque<std::vector<std::uint8_t>> writes_;
    std::size_t written_ = 0;  // of writes_.front()
    bool writing_ = false;
    std::array<std::uint8_t, 16384> readBuffer_{};

    bool closing_ = false;
    std::optional<std::string> closeWhenFlushed_;
    Clock::time_point opened_;
    Clock::time_point lastWrite_;
    std::optional<Clock::time_point> partialSince_;
};

}  // namespace tds::net
