/*
 * Runs one client's TDS connection: socket bytes pass through the TLS channel once a handshake has
 * finished, then through the packet splitter and the message reader, and each message is checked
 * against the phase (pre-login, TLS handshake, login, logged in). The login and later requests
 * wait in a queue and run one at a time on the worker executor, and each result is posted back to
 * the socket's executor. Replies are split into packets, wrapped in TLS records under full
 * encryption, and written from a queue one buffer at a time. A 250 ms tick enforces the login,
 * read and write timeouts. close() is the one idempotent exit: it logs, shuts the socket and tells
 * the owner. The object must already be held by a shared_ptr when start() is called.
 */
#include "tds/net/Connection.h"

#include <asio/post.hpp>
#include <asio/write.hpp>

#include "tds/net/TlsChannel.h"
#include "tds/net/TlsContext.h"

namespace tds::net {

namespace {

// Before login a message is at most a PRELOGIN, a TLS flight or a LOGIN7.
constexpr std::size_t kPreLoginMessageLimit = 1 << 20;
constexpr std::size_t kPreLoginPacketSize = 4096;
// Timeouts are checked on this period, so each one can fire up to 250 ms late.
constexpr auto kTick = std::chrono::milliseconds(250);

// The answer ends with a DONE token that acknowledges an ATTENTION.
bool endsWithAttentionDone(const std::vector<std::uint8_t>& reply) {
    // A DONE token is 13 bytes: token 0xFD, a two-byte status whose 0x20 bit marks the attention
    // acknowledgement, a two-byte command and an eight-byte row count; only the reply's last 13
    // bytes are examined.
    if (reply.size() < 13) return false;
    const std::uint8_t* done = reply.data() + reply.size() - 13;
    return done[0] == 0xFD && (done[1] & 0x20) != 0;
}

std::string seconds(std::chrono::milliseconds ms) {
    // Shows tenths, truncated: 1500 ms gives "1.5 s", 2000 ms gives "2 s", and 250 ms gives "0.2
    // s".
    auto s = ms.count() / 1000, tenths = ms.count() % 1000 / 100;
    return std::to_string(s) + (tenths ? "." + std::to_string(tenths) : "") + " s";
}

}  // namespace

// Until login the reader accepts messages of up to 1 MiB; requestDone replaces it with one using
// the negotiated packet size and the full message limit.
Connection::Connection(asio::ip::tcp::socket socket, std::uint64_t id, std::string peer,
                       Environment environment)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      id_(id),
      peer_(std::move(peer)),
      env_(std::move(environment)),
      session_(std::make_shared<Session>(*env_.protocol)),
      splitter_(env_.protocol->maxPacketSize),
      reader_(std::make_unique<MessageReader>(env_.protocol->maxPacketSize, kPreLoginMessageLimit)),
      opened_(Clock::now()),
      lastWrite_(opened_) {}

Connection::~Connection() = default;

void Connection::start() {
    env_.log("#" + std::to_string(id_) + " " + peer_ + " opened");
    read();
    tick();
}

void Connection::stop(const std::string& outcome) {
    close(outcome);
}

void Connection::read() {
    socket_.async_read_some(
        asio::buffer(readBuffer_), [self = shared_from_this()](std::error_code ec, std::size_t n) {
            // A completion that arrives after close does nothing.
            if (self->closing_) return;
            if (ec) {
                self->close(ec == asio::error::eof ? "client disconnected"
                                                   : "read failed: " + ec.message());
                return;
            }
            self->received(std::span<const std::uint8_t>(self->readBuffer_.data(), n));
            // A new read starts only after these bytes are processed, so at most one read is
            // pending.
            if (!self->closing_) self->read();
        });
}

void Connection::received(std::span<const std::uint8_t> bytes) {
    try {
        // Once decryptIn_ is set, raw bytes are TLS records, and only their plain text reaches the
        // splitter.
        if (decryptIn_) {
            tls_->feed(bytes);
            std::vector<std::uint8_t> plain = tls_->readPlain();
            splitter_.feed(plain);
            // When the client ends TLS, the plain text already decrypted is still processed before
            // closing.
            if (tls_->closedByPeer()) {
                pump();
                close("client ended the TLS session");
                return;
            }
        } else {
            splitter_.feed(bytes);
        }
        pump();
    } catch (const ProtocolError& e) {
        close(std::string("protocol error: ") + e.what());
    } catch (const TlsError& e) {
        close(e.what());
    } catch (const std::exception& e) {
        close(std::string("error: ") + e.what());
    }
    // Starts any request these bytes queued; dispatch does nothing while a request runs or a write
    // is pending.
    if (!closing_) dispatch();
}

void Connection::pump() {
    // Stops as soon as a close is decided, so nothing after it is processed.
    while (!closing_ && !closeWhenFlushed_) {
        std::optional<std::vector<std::uint8_t>> packet = splitter_.next();
        if (!packet) break;
        // The TLS handshake ends inside onMessage, so the flag is remembered to notice that change
        // after this packet.
        bool wasDecrypting = decryptIn_;
        reader_->feed(*packet);
        while (!closing_ && !closeWhenFlushed_) {
            std::optional<Message> message = reader_->next();
            if (!message) break;
            onMessage(std::move(*message));
        }
        if (decryptIn_ && !wasDecrypting) {
            // The handshake's last packet is in: whatever follows it is TLS records.
            std::vector<std::uint8_t> rest = splitter_.takeRest();
            if (!rest.empty()) {
                // The splitter took those bytes as clear packets; they are decrypted and fed back
                // so the loop's next pass sees them as packets.
                tls_->feed(rest);
                splitter_.feed(tls_->readPlain());
            }
        }
    }
}

void Connection::onMessage(Message message) {
    switch (phase_) {
        case Phase::PreLogin:
            if (message.type != PacketType::PreLogin)
                throw ProtocolError("the first message is not PRELOGIN");
            onPreLogin(message);
            return;
        case Phase::TlsHandshake:
            if (message.type == PacketType::Login7) {
                close("clear-text login refused: this server requires encryption");
                return;
            }
            if (message.type != PacketType::PreLogin)
                throw ProtocolError("a TLS handshake was agreed, but another message came");
            onHandshake(message);
            return;
        case Phase::Login:
            if (message.type != PacketType::Login7)
                throw ProtocolError("a request came before the login");
            // With tlsRequired set, a login is refused unless it came through TLS, including when
            // PRELOGIN agreed on no encryption.
            if (env_.protocol->tlsRequired && !decryptIn_) {
                close("clear-text login refused: this server requires encryption");
                return;
            }
            // A login-only agreement returns to clear text once the login is in.
            if (encryption_ == Encryption::LoginOnly) decryptIn_ = false;
            // The login is queued and run by the worker like a request; phase_ stays Login until
            // requestDone sees a success.
            queue_.push_back(std::move(message));
            return;
        case Phase::LoggedIn:
            if (message.type == PacketType::Attention) {
                onAttention();
                return;
            }
            if (message.type == PacketType::PreLogin || message.type == PacketType::Login7)
                throw ProtocolError("a second login on a logged-in connection");
            // At most 16 requests wait behind the running one, so a client that sends without
            // reading cannot grow the queue without bound.
            if (queue_.size() >= 16)
                throw ProtocolError("more than 16 requests sent without reading the answers");
            queue_.push_back(std::move(message));
            return;
    }
}

void Connection::onPreLogin(const Message& message) {
    // The reply is sent before TLS starts, so it goes out in clear text.
    Session::PreLoginReply reply = session_->preLogin(message.payload);
    encryption_ = reply.encryption;
    send(reply.payload);
    if (encryption_ == Encryption::None) {
        phase_ = Phase::Login;
        return;
    }
    // The reply has already gone, but this throw closes the connection.
    if (!env_.tls) throw ProtocolError("encryption was agreed, but the server has no certificate");
    tls_ = std::make_unique<TlsChannel>(*env_.tls);
    phase_ = Phase::TlsHandshake;
}

void Connection::onHandshake(const Message& message) {
    tls_->feed(message.payload);
    // Client TLS records arrive inside PRELOGIN messages, and the server's records go back the
    // same way until handshake() reports that it is done.
    bool done = tls_->handshake();
    std::vector<std::uint8_t> records = tls_->takeRecords();
    // During the handshake the records travel inside PRELOGIN packets.
    if (!records.empty()) send(records, PacketType::PreLogin);
    if (!done) return;
    phase_ = Phase::Login;
    decryptIn_ = true;
    // From here incoming data is decrypted; outgoing data is encrypted only under full encryption,
    // because login-only keeps replies in clear text.
    encryptOut_ = encryption_ == Encryption::Full;
}

void Connection::onAttention() {
    // While a request runs, the session is asked to cancel, and the acknowledgement waits for that
    // request's reply in requestDone.
    if (running_) {
        session_->cancel();
        attentionPending_ = true;
        return;
    }
    // Requests not started yet are dropped with the one the client cancels.
    queue_.clear();
    send(session_->attentionAck());
}

void Connection::dispatch() {
    // One request at a time, and none while a reply is still being written, so replies stay in
    // order and a client that reads slowly stops new work.
    if (running_ || closing_ || closeWhenFlushed_ || queue_.empty() || writing_) return;
    Message message = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    bool login = message.type == PacketType::Login7;
    // Logins are not counted in the request total that close() logs.
    if (!login) ++requests_;
    asio::post(*env_.workers, [self = shared_from_this(), session = session_, login,
                               message = std::move(message)]() mutable {
        std::vector<std::uint8_t> reply;
        std::string error;
        try {
            // Errors become text here and travel back with the reply, where requestDone closes on
            // them.
            reply = session->handle(message.type, message.payload);
        } catch (const ProtocolError& e) {
            error = std::string("protocol error: ") + e.what();
        } catch (const std::exception& e) {
            error = std::string("error: ") + e.what();
        }
        // The result is handled on the socket's executor, the one that runs the reads, the writes
        // and the timer.
        asio::post(self->socket_.get_executor(),
                   [self, reply = std::move(reply), error = std::move(error), login]() mutable {
                       self->requestDone(std::move(reply), std::move(error), login);
                   });
    });
}

void Connection::requestDone(std::vector<std::uint8_t> reply, std::string error, bool login) {
    running_ = false;
    // If the connection closed meanwhile, close() has already cancelled the session and the reply
    // is dropped.
    if (closing_) return;
    if (!error.empty()) {
        close(error);
        return;
    }
    try {
        if (login) {
            // A failed login's reply, which carries the error, is still sent, and the connection
            // closes once it is written.
            if (!session_->loggedIn()) {
                send(reply);
                closeAfterFlush(session_->login().empty()
                                    ? std::string("login failed")
                                    : "login failed for '" + session_->login() + "'");
                return;
            }
            phase_ = Phase::LoggedIn;
            login_ = session_->login();
            // From here, packets in and out use the negotiated size, and messages may reach the
            // configured maximum.
            packetSize_ = session_->packetSize();
            splitter_.setMaxPacketSize(packetSize_);
            reader_ = std::make_unique<MessageReader>(packetSize_, env_.protocol->maxMessageSize);
        }
        send(reply);
        if (attentionPending_) {
            attentionPending_ = false;
            // If the request finished before the cancel took effect, its reply has no attention
            // DONE, so a separate acknowledgement follows it.
            if (!endsWithAttentionDone(reply)) send(session_->attentionAck());
        }
    } catch (const std::exception& e) {
        close(std::string("error: ") + e.what());
        return;
    }
    // Usually returns at once, because send started a write; the write's completion calls dispatch
    // again.
    dispatch();
}

void Connection::send(std::span<const std::uint8_t> payload, PacketType type) {
    if (payload.empty() || closing_) return;
    // Packets use packetSize_, which requestDone sets to the negotiated size.
    std::vector<std::uint8_t> packets = packetize(type, payload, packetSize_);
    if (encryptOut_) {
        // Under full encryption, the whole packet stream is wrapped in TLS records.
        tls_->writePlain(packets);
        packets = tls_->takeRecords();
    }
    sendBytes(std::move(packets));
}

void Connection::sendBytes(std::vector<std::uint8_t> bytes) {
    writes_.push_back(std::move(bytes));
    // Only one asynchronous write is in flight; a buffer queued meanwhile is picked up by that
    // write's completion.
    if (!writing_) write();
}

void Connection::write() {
    if (writes_.empty() || closing_) return;
    writing_ = true;
    const std::vector<std::uint8_t>& front = writes_.front();
    // written_ counts the bytes of the front buffer already sent, so a partial write resumes where
    // it stopped.
    socket_.async_write_some(asio::buffer(front.data() + written_, front.size() - written_),
                             [self = shared_from_this()](std::error_code ec, std::size_t n) {
                                 self->writing_ = false;
                                 if (self->closing_) return;
                                 if (ec) {
                                     self->close("write failed: " + ec.message());
                                     return;
                                 }
                                 // Any progress restarts the write timeout that tick checks.
                                 self->lastWrite_ = Clock::now();
                                 self->written_ += n;
                                 if (self->written_ == self->writes_.front().size()) {
                                     self->writes_.pop_front();
                                     self->written_ = 0;
                                 }
                                 if (!self->writes_.empty()) {
                                     self->write();
                                 } else if (self->closeWhenFlushed_) {
                                     self->close(*self->closeWhenFlushed_);
                                 } else {
                                     self->dispatch();
                                 }
                             });
}

void Connection::tick() {
    if (closing_) return;
    Clock::time_point now = Clock::now();
    const NetOptions& net = *env_.net;
    // The login timeout counts from the connection's opening, TLS handshake included.
    if (phase_ != Phase::LoggedIn && now - opened_ > net.loginTimeout) {
        close("no login within " + seconds(net.loginTimeout));
        return;
    }
    // Input counts as unfinished if the splitter holds part of a message or TLS holds bytes that
    // are not yet a full record.
    bool partial = splitter_.midMessage() || (decryptIn_ && tls_ && tls_->hasBufferedInput());
    if (!partial) {
        partialSince_.reset();
    } else if (!partialSince_) {
        partialSince_ = now;
    } else if (now - *partialSince_ > net.readTimeout) {
        close("too slow: a message left unfinished for " + seconds(net.readTimeout));
        return;
    }
    // An ATTENTION that came just before the worker started the request may have found
    // nothing to stop yet: ask again until the request ends.
    if (running_ && attentionPending_) session_->cancel();
    // A pending write with no progress for writeTimeout means the client is not reading its
    // answers.
    if (writing_ && now - lastWrite_ > net.writeTimeout) {
        close("too slow: the answer not read for " + seconds(net.writeTimeout));
        return;
    }
    timer_.expires_after(kTick);
    // The wait keeps the connection alive; close() cancels the timer, and the cancelled wait does
    // not start another tick.
    timer_.async_wait([self = shared_from_this()](std::error_code ec) {
        if (!ec) self->tick();
    });
}

void Connection::closeAfterFlush(std::string outcome) {
    // With nothing left to write, the connection closes at once; otherwise write's completion
    // closes it after the last buffer.
    if (writes_.empty() && !writing_) {
        close(std::move(outcome));
        return;
    }
    closeWhenFlushed_ = std::move(outcome);
}

void Connection::close(std::string outcome) {
    // The first outcome wins, and later calls return here.
    if (closing_) return;
    // Keeps the Connection alive to the end of this call, even if env_.closed releases the owner's
    // reference.
    auto self = shared_from_this();
    closing_ = true;
    std::string login = login_.empty() ? "no login" : "login '" + login_ + "'";
    if (tls_ && tls_->handshakeDone())
        login += encryption_ == Encryption::Full ? " (TLS)" : " (TLS for the login)";
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened_);
    env_.log("#" + std::to_string(id_) + " " + peer_ + " closed: " + login + ", " +
             std::to_string(requests_) + (requests_ == 1 ? " request, " : " requests, ") +
             seconds(elapsed) + ": " + outcome);
    timer_.cancel();
    // Errors from shutdown and close go into ec and are ignored.
    std::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    // A running request is cancelled, and its requestDone later finds closing_ set and returns.
    if (running_) session_->cancel();
    queue_.clear();
    // The owner is told last, after the log line and the socket teardown.
    env_.closed(id_);
}

}  // namespace tds::net
