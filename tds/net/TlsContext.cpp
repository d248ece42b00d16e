#include "tds/net/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace tds::net {

std::string takeOpenSslErrors(const std::string& fallback) {
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text.empty() ? fallback : text;
}

TlsContext::TlsContext(const std::string& certificateFile, const std::string& keyFile) {
    ERR_clear_error();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_) throw TlsError(takeOpenSslErrors("cannot create a TLS context"));
    // TLS 1.2, as SQL Server speaks it inside TDS 7.x pre-login packets. A TLS 1.3 client
    // sends its last handshake message without waiting for an answer, and a client that
    // wraps handshake records in packets as it reads (FreeTDS) then never sends it whole.
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
    // Resumption is of no use to a database connection.
    SSL_CTX_set_num_tickets(ctx_, 0);
    SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
    if (SSL_CTX_use_certificate_chain_file(ctx_, certificateFile.c_str()) != 1) {
        std::string why = takeOpenSslErrors("unreadable");
        SSL_CTX_free(ctx_);
        throw TlsError("cannot load the certificate '" + certificateFile + "': " + why);
    }
    if (SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        std::string why = takeOpenSslErrors("unreadable");
        SSL_CTX_free(ctx_);
        throw TlsError("cannot load the private key '" + keyFile + "': " + why);
    }
    if (SSL_CTX_check_private_key(ctx_) != 1) {
        std::string why = takeOpenSslErrors("mismatch");
        SSL_CTX_free(ctx_);
        throw TlsError("the private key '" + keyFile + "' does not match the certificate '" +
                       certificateFile + "': " + why);
    }
}

TlsContext::~TlsContext() {
    SSL_CTX_free(ctx_);
}

}  // namespace tds::net
