#pragma once

#include <cstdint>
#include <span>
#include <vector>

typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace tds::net {

class TlsContext;

// The server side of one TLS session over memory buffers: the connection moves the
// records between the socket (or pre-login packets) and this object, so the same code
// serves the handshake wrapped in TDS packets and the records that follow it bare.
// Not thread-safe: the connection's I/O thread alone uses it. Throws TlsError.
class TlsChannel {
  public:
    explicit TlsChannel(const TlsContext& context);
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Records received from the client.
    void feed(std::span<const std::uint8_t> records);
    // Advances the handshake with what was fed; true once it is complete.
    bool handshake();
    bool handshakeDone() const { return done_; }
    // Clear text decrypted from the records fed so far (after the handshake).
    std::vector<std::uint8_t> readPlain();
    // True once the client has said it is closing the session.
    bool closedByPeer() const { return closed_; }
    // Encrypts clear text; the records come out of takeRecords().
    void writePlain(std::span<const std::uint8_t> text);
    // Records to send to the client, produced by handshake() or writePlain().
    std::vector<std::uint8_t> takeRecords();
    // Bytes fed but not yet making a whole record.
    bool hasBufferedInput() const;

  private:
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
    bool done_ = false;
    bool closed_ = false;
};

}  // namespace tds::net
