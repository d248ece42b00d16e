/*
 * Forwards TCP connections from a loopback port to a target port, delaying, throttling, stalling
 * or dropping the bytes in between. All socket work runs on one io_context thread. The public
 * methods either post onto that thread (onProxyThread, wakeAll) or touch only atomics and the
 * mutex-guarded settings. Each accepted connection becomes a Session with two Directions. Each
 * Direction reads a chunk, stamps it with the time it is due, queues it, and writes it out when
 * that time comes. Handlers capture shared_ptrs to the State and the Session, so both stay alive
 * until every pending handler has run.
 */
#include "tests/support/LinkProxy.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <set>
#include <vector>

namespace testsupport {

namespace {

using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Each read takes at most this many bytes, and each read becomes one queued chunk with its own due
// time.
constexpr std::size_t kReadChunk = 64 * 1024;

// Follows the TDS packet headers of one direction and counts the messages that end.
class MessageCounter {
  public:
    // Returns how many messages ended in `data`.
    std::uint64_t feed(const unsigned char* data, std::size_t size) {
        // The header bytes and skip_ carry over between calls, because a packet header can be
        // split across two reads.
        std::uint64_t ended = 0;
        while (size > 0) {
            if (skip_ > 0) {
                std::size_t n = std::min(skip_, size);
                skip_ -= n;
                data += n;
                size -= n;
                continue;
            }
            header_[have_++] = *data++;
            --size;
            if (have_ < header_.size()) continue;
            have_ = 0;
            // The length is big-endian in bytes 2 and 3 and includes the 8-byte header. For
            // example, 0x02 0x00 gives 512, so the 504 bytes after the header are skipped.
            std::size_t length = static_cast<std::size_t>(header_[2]) << 8 | header_[3];
            if (header_[1] & 0x01) ++ended;
            // A length at or below the header size skips nothing, and the next byte is read as a
            // new header.
            skip_ = length > header_.size() ? length - header_.size() : 0;
        }
        return ended;
    }

  private:
    std::array<unsigned char, 8> header_{};
    std::size_t have_ = 0;
    std::size_t skip_ = 0;
};

}  // namespace

// Every handler holds a shared_ptr to this State, so it outlives the LinkProxy object until the io
// thread has finished.
struct LinkProxy::State : std::enable_shared_from_this<LinkProxy::State> {
    struct Session;

    // One direction of one connection: what was read, waiting for its time to be written.
    struct Direction {
        struct Chunk {
            std::vector<unsigned char> bytes;
            Clock::time_point due;
        };
        // from and to refer to the sockets of the Session that owns this Direction, so the
        // references are valid for as long as the Session is.
        Direction(asio::io_context& io, tcp::socket& fromSocket, tcp::socket& toSocket)
            : from(fromSocket), to(toSocket), timer(io) {}
        tcp::socket& from;
        tcp::socket& to;
        asio::steady_timer timer;
        std::deque<Chunk> queue;
        std::array<unsigned char, kReadChunk> buffer{};
        // The time the previous chunk finishes going out at the capped rate. The next chunk cannot
        // start before it.
        Clock::time_point lineFreeAt{};
        // writing and waiting allow only one async_write or one timer per direction at a time,
        // which keeps the chunks in order.
        bool writing = false;
        bool waiting = false;
        bool ended = false;  // the sender closed its side
        bool countsRequests = false;
        MessageCounter counter;
    };

    struct Session : std::enable_shared_from_this<Session> {
        explicit Session(asio::io_context& io)
            : client(io), server(io), up(io, client, server), down(io, server, client) {}
        tcp::socket client;
        tcp::socket server;
        Direction up;    // client to server
        Direction down;  // server to client
        // Handlers check this on completion, because close may have run while they were pending.
        bool closed = false;
    };

    asio::io_context io;
    tcp::acceptor acceptor{io};
    tcp::endpoint target;
    std::uint16_t port = 0;
    asio::steady_timer lifetimeTimer{io};
    // Holds every open session, so dropAll and wakeAll can reach them. It is touched only on the
    // io thread.
    std::set<std::shared_ptr<Session>> sessions;

    mutable std::mutex settingsMutex;
    LinkSettings settings;
    // This is atomic because setStalled writes it from the caller's thread, while write reads it
    // on the io thread.
    std::atomic<bool> stalled{false};
    bool refusing = false;
    bool stopped = false;

    std::atomic<std::uint64_t> requests{0};
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> open{0};

    LinkSettings currentSettings() const {
        std::lock_guard lock(settingsMutex);
        return settings;
    }

    void listen() {
        // The port is 0 on the first listen, so the system picks a free one. A later listen, after
        // refusing ends, rebinds the same port.
        tcp::endpoint where(asio::ip::make_address_v4("127.0.0.1"), port);
        acceptor.open(where.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(where);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        accept();
    }

    void accept() {
        auto session = std::make_shared<Session>(io);
        acceptor.async_accept(session->client,
                              [self = shared_from_this(), session](const asio::error_code& ec) {
                                  // When the acceptor is closed, no new accept is started;
                                  // listen() starts accepting again.
                                  if (ec) return;  // closed: refusing or stopping
                                  self->start(session);
                                  self->accept();
                              });
    }

    void start(const std::shared_ptr<Session>& session) {
        sessions.insert(session);
        ++accepted;
        ++open;
        // Only the client-to-server direction counts requests.
        session->up.countsRequests = true;
        session->server.async_connect(
            target, [self = shared_from_this(), session](const asio::error_code& ec) {
                if (session->closed) return;
                if (ec) {
                    self->close(session, false);
                    return;
                }
                asio::error_code ignored;
                // With no_delay set, the kernel sends small packets at once instead of holding
                // them, which would add to the configured delay.
                session->client.set_option(tcp::no_delay(true), ignored);
                session->server.set_option(tcp::no_delay(true), ignored);
                // Reading starts only once the server side is connected. Bytes the client sent
                // before that wait in the socket buffer.
                self->read(session, session->up);
                self->read(session, session->down);
            });
    }

    void read(const std::shared_ptr<Session>& session, Direction& d) {
        d.from.async_read_some(
            asio::buffer(d.buffer),
            [self = shared_from_this(), session, &d](const asio::error_code& ec, std::size_t n) {
                if (session->closed) return;
                // The sender closed its side. Calling write forwards the close once the queue has
                // drained, and no further read is started.
                if (ec == asio::error::eof) {
                    d.ended = true;
                    self->write(session, d);
                    return;
                }
                if (ec) {
                    self->close(session, false);
                    return;
                }
                // Requests are counted on arrival, before any delay or stall, so a request counts
                // even if its connection is dropped while it is held.
                if (d.countsRequests) self->requests += d.counter.feed(d.buffer.data(), n);
                LinkSettings s = self->currentSettings();
                Clock::time_point now = Clock::now();
                // A chunk cannot start before the previous one has left the line. For example, at
                // 100000 bytes/s, 1000 bytes take 10000 µs, so two back-to-back chunks are sent 10
                // ms and 20 ms after the first arrives.
                Clock::time_point sent = std::max(now, d.lineFreeAt);
                if (s.bytesPerSecond > 0)
                    sent += std::chrono::microseconds(
                        static_cast<std::int64_t>(n * 1000000ull / s.bytesPerSecond));
                d.lineFreeAt = sent;
                d.queue.push_back(
                    {std::vector<unsigned char>(d.buffer.begin(),
                                                d.buffer.begin() + static_cast<std::ptrdiff_t>(n)),
                     sent + s.oneWayDelay});
                self->write(session, d);
                // Reading is not throttled, so the queue grows while the line or the delay holds
                // chunks back.
                self->read(session, d);
            });
    }

    void write(const std::shared_ptr<Session>& session, Direction& d) {
        // While stalled, nothing is written. Unstalling relies on wakeAll to call this again.
        if (session->closed || d.writing || d.waiting || stalled) return;
        if (d.queue.empty()) {
            if (d.ended) {
                asio::error_code ignored;
                // Half-closing forwards the sender's close to the other peer only after every
                // queued chunk has been written.
                d.to.shutdown(tcp::socket::shutdown_send, ignored);
                if (session->up.ended && session->down.ended && session->up.queue.empty() &&
                    session->down.queue.empty())
                    close(session, false);
            }
            return;
        }
        if (d.queue.front().due > Clock::now()) {
            d.waiting = true;
            d.timer.expires_at(d.queue.front().due);
            // The error is ignored. After a cancel from close, the closed check in write returns
            // at once.
            d.timer.async_wait([self = shared_from_this(), session, &d](const asio::error_code&) {
                d.waiting = false;
                self->write(session, d);
            });
            return;
        }
        d.writing = true;
        asio::async_write(
            d.to, asio::buffer(d.queue.front().bytes),
            [self = shared_from_this(), session, &d](const asio::error_code& ec, std::size_t) {
                d.writing = false;
                if (session->closed) return;
                if (ec) {
                    self->close(session, false);
                    return;
                }
                // The chunk is popped only after its write completes, because the buffer refers to
                // its bytes until then.
                d.queue.pop_front();
                self->write(session, d);
            });
    }

    // `reset`: the peers see the connection reset rather than closed.
    void close(const std::shared_ptr<Session>& session, bool reset) {
        if (session->closed) return;
        session->closed = true;
        asio::error_code ignored;
        for (tcp::socket* s : {&session->client, &session->server}) {
            // Linger with a zero timeout makes close send a reset instead of a normal close.
            if (reset && s->is_open()) s->set_option(asio::socket_base::linger(true, 0), ignored);
            s->close(ignored);
        }
        session->up.timer.cancel();
        session->down.timer.cancel();
        session->up.queue.clear();
        session->down.queue.clear();
        sessions.erase(session);
        --open;
    }

    void dropAll() {
        // The set is copied, because close erases from sessions while this loop runs.
        auto all = sessions;
        for (const auto& s : all) close(s, true);
    }

    void wakeAll() {
        // This is a copy for the same reason, since a write may close a session.
        auto all = sessions;
        for (const auto& s : all) {
            write(s, s->up);
            write(s, s->down);
        }
    }

    void setRefusing(bool on) {
        // Once the proxy has stopped, it never listens again. A call that does not change the
        // state does nothing.
        if (stopped || on == refusing) return;
        refusing = on;
        asio::error_code ignored;
        if (on)
            acceptor.close(ignored);
        else
            listen();
    }

    void stop() {
        if (stopped) return;
        stopped = true;
        asio::error_code ignored;
        acceptor.close(ignored);
        lifetimeTimer.cancel();
        dropAll();
        // With the sockets, the acceptor and the timers closed, every handler still
        // queued finishes at once and the thread's run() returns: none is left holding
        // the state.
    }
};

// listen runs on the calling thread before the io thread starts, so the port is known when the
// constructor returns.
LinkProxy::LinkProxy(std::uint16_t targetPort, LinkSettings settings, std::chrono::seconds lifetime)
    : state_(std::make_shared<State>()) {
    state_->target = tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), targetPort);
    state_->settings = settings;
    state_->listen();
    port_ = state_->port;
    state_->lifetimeTimer.expires_after(lifetime);
    state_->lifetimeTimer.async_wait([state = state_.get()](const asio::error_code& ec) {
        // A cancel, from stop, gives an error code, and the handler then does nothing.
        if (!ec) state->stop();
    });
    // The thread holds its own shared_ptr, so the State outlives run() whatever the order of
    // destruction.
    thread_ = std::thread([state = state_] { state->io.run(); });
}

LinkProxy::~LinkProxy() {
    // stop runs on the io thread. After it, no work is left, so run() returns and join completes.
    asio::post(state_->io, [state = state_] { state->stop(); });
    thread_.join();
}

std::string LinkProxy::dataSource() const {
    return "127.0.0.1," + std::to_string(port_);
}

std::string LinkProxy::connectionString(const std::string& login,
                                        const std::string& password) const {
    return "Provider=SQLOLEDB.1;Password=" + password +
           ";Persist Security Info=True;User ID=" + login +
           ";Initial Catalog=QOR;Data Source=" + dataSource();
}

void LinkProxy::setSettings(LinkSettings settings) {
    std::lock_guard lock(state_->settingsMutex);
    state_->settings = settings;
}

LinkSettings LinkProxy::settings() const {
    return state_->currentSettings();
}

namespace {

// Runs `step` on the proxy's thread and returns once it ran (at once when the proxy has
// stopped by itself), with the step's exception if it threw.
template <typename Step>
void onProxyThread(asio::io_context& io, Step step) {
    // The promise is shared because the posted handler may run after this function has already
    // returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    asio::post(io, [step, done] {
        try {
            step();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // When the proxy stopped by itself at the end of its lifetime, the posted step never runs.
    // Polling io.stopped() avoids waiting for it forever.
    while (finished.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (io.stopped()) return;
    // get() rethrows any exception the step threw.
    finished.get();
}

}  // namespace

void LinkProxy::dropAll() {
    onProxyThread(state_->io, [state = state_] { state->dropAll(); });
}

void LinkProxy::setRefusing(bool refusing) {
    onProxyThread(state_->io, [state = state_, refusing] { state->setRefusing(refusing); });
}

void LinkProxy::setStalled(bool stalled) {
    state_->stalled = stalled;
    // Writes that returned early while stalled have no pending handler to resume them. wakeAll
    // restarts every direction. A stall needs no post, because each write checks the flag.
    if (!stalled) asio::post(state_->io, [state = state_] { state->wakeAll(); });
}

std::uint64_t LinkProxy::requests() const {
    return state_->requests;
}

std::uint64_t LinkProxy::connectionsAccepted() const {
    return state_->accepted;
}

std::uint64_t LinkProxy::connectionsOpen() const {
    return state_->open;
}

}  // namespace testsupport
