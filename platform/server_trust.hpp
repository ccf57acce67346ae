#pragma once
// Judges a TLS server's certificate chain for one host name against the
// system's trust store (OpenSSL's default paths: Debian's ca-certificates,
// or SSL_CERT_FILE / SSL_CERT_DIR when set). Nothing is fetched from the
// network: a missing intermediate or a revocation list is never downloaded.
#include <openssl/x509.h>

#include <span>
#include <string>

namespace zyl::platform {

// `chain` holds the server's leaf first, then the other certificates it sent,
// in its order. True only when a chain to a trusted root is built for a TLS
// server whose leaf names `host` (no partial-label wildcards).
bool evaluate_server_chain(std::span<X509* const> chain, const std::string& host);

}  // namespace zyl::platform
