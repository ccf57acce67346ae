#pragma once
// The signaling connection's TLS: pinned to the build's signaling host, TLS
// 1.2 at least, and a certificate check of our own in place of OpenSSL's
// chain building. Every refusal is silent: the connection is simply not made.
#include <openssl/ssl.h>

#include <string>

namespace zyl::internet::transport {

// Configures a fresh client context for `host`. False, leaving no host
// behind, when the context is null, `host` is not exactly the build's
// signaling host, `reserved` is not null, or the context was configured before.
bool configure_wss_tls(SSL_CTX* context, const std::string& host, void* reserved);

// The signaling session's TLS hook for the socket.io client: configures the
// native context (an SSL_CTX*) of a connection to the build's signaling host
// and refuses any other.
bool accept_signaling_tls(void* context, const std::string& host);

// The certificate check configure_wss_tls installs; `host` is the host it
// stored. 1 when the leaf names the host and the system trusts the chain the
// server sent (at most 16 certificates); 0 otherwise.
int verify(X509_STORE_CTX* store, void* host);

}  // namespace zyl::internet::transport
