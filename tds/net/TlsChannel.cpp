/*
 * Wraps one OpenSSL server session over two memory BIOs: fed records go into the input BIO, and
 * everything the session writes collects in the output BIO until takeRecords() drains it. The
 * order is feed(), then handshake() until it returns true, then readPlain() and writePlain(),
 * taking records after any call that may produce output.
 */
#include "tds/net/TlsChannel.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <climits>

#include "tds/net/TlsContext.h"

namespace tds::net {

TlsChannel::TlsChannel(const TlsContext& context) {
    // The error queue is cleared so a failure reports only this constructor's errors.
    ERR_clear_error();
    ssl_ = SSL_new(context.get());
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    // SSL_set_bio has not run yet, so each object that was created is freed on its own.
    if (!ssl_ || !in_ || !out_) {
        if (ssl_) SSL_free(ssl_);
        if (in_) BIO_free(in_);
        if (out_) BIO_free(out_);
        throw TlsError(takeOpenSslErrors("cannot start a TLS session"));
    }
    // An empty memory buffer reads as "try again", not as the end of the stream.
    BIO_set_mem_eof_return(in_, -1);
    SSL_set_bio(ssl_, in_, out_);  // the session owns both buffers from here
    // Accept state makes SSL_do_handshake act as the server side.
    SSL_set_accept_state(ssl_);
}

TlsChannel::~TlsChannel() {
    SSL_free(ssl_);
}

void TlsChannel::feed(std::span<const std::uint8_t> records) {
    std::size_t pos = 0;
    while (pos < records.size()) {
        // BIO_write takes an int length, so each chunk is capped at INT_MAX.
        int n = static_cast<int>(std::min<std::size_t>(records.size() - pos, INT_MAX));
        int written = BIO_write(in_, records.data() + pos, n);
        if (written <= 0) throw TlsError("cannot buffer TLS records");
        pos += static_cast<std::size_t>(written);
    }
}

bool TlsChannel::handshake() {
    if (done_) return true;
    ERR_clear_error();
    int rc = SSL_do_handshake(ssl_);
    if (rc == 1) {
        done_ = true;
        return true;
    }
    int error = SSL_get_error(ssl_, rc);
    // Wanting to read means more records must be fed; returning false lets the caller send
    // takeRecords() output and wait.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return false;
    throw TlsError("TLS handshake failed: " + takeOpenSslErrors("the client broke it off"));
}

std::vector<std::uint8_t> TlsChannel::readPlain() {
    std::vector<std::uint8_t> text;
    std::uint8_t buffer[16384];
    // Reads until the input BIO holds no whole record, gathering all decrypted text in one vector.
    for (;;) {
        ERR_clear_error();
        int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) {
            text.insert(text.end(), buffer, buffer + n);
            continue;
        }
        int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
        // A close notice from the client sets closed_, and the text read before it is still
        // returned.
        if (error == SSL_ERROR_ZERO_RETURN) {
            closed_ = true;
            break;
        }
        throw TlsError("TLS record refused: " + takeOpenSslErrors("unreadable record"));
    }
    return text;
}

void TlsChannel::writePlain(std::span<const std::uint8_t> text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        ERR_clear_error();
        // 16384 bytes is the largest plaintext one TLS record carries.
        int n = static_cast<int>(std::min<std::size_t>(text.size() - pos, 16384));
        int written = SSL_write(ssl_, text.data() + pos, n);
        if (written <= 0)
            throw TlsError("cannot encrypt: " + takeOpenSslErrors("TLS write failed"));
        pos += static_cast<std::size_t>(written);
    }
}

std::vector<std::uint8_t> TlsChannel::takeRecords() {
    // Takes all pending output in one read; a failed read yields an empty vector.
    std::vector<std::uint8_t> records(BIO_ctrl_pending(out_));
    if (!records.empty()) {
        int n = BIO_read(out_, records.data(), static_cast<int>(records.size()));
        records.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return records;
}

bool TlsChannel::hasBufferedInput() const {
    return BIO_ctrl_pending(in_) > 0;
}

}  // namespace tds::net
