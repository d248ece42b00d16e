#pragma once

#include <stdexcept>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace tds::net {

// A TLS failure (a certificate that does not load, a handshake that fails): the text
// carries OpenSSL's own reason.
class TlsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The server's TLS settings: its certificate chain and private key (PEM files), TLS 1.2
// (what TDS 7.4 clients expect). One per server, shared by every connection.
class TlsContext {
  public:
    // Throws TlsError when a file is missing, unreadable or the key does not match.
    TlsContext(const std::string& certificateFile, const std::string& keyFile);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* get() const { return ctx_; }

  private:
    SSL_CTX* ctx_ = nullptr;
};

// OpenSSL's queued error texts joined, or `fallback` when the queue is empty; empties it.
std::string takeOpenSslErrors(const std::string& fallback);

}  // namespace tds::net
