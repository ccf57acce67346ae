#pragma once
// OpenSSL helpers for the identity and transport tests: keys, certificates
// made outside the writer under test, and the openssl command line.
#include <chrono>
#include <filesystem>
#include <string>

#include <openssl/x509.h>

#include "platform/keychain.hpp"
#include "stream-core/security/impl/openssl_handles.hpp"

namespace zyl::test {

platform::UniqueEvpPkey generateKey(const char* curve);
core::impl::UniqueX509 parseCertificate(const platform::Bytes& der);
std::string commonNameOf(const X509* certificate);
// A self-signed certificate for `key` valid from now + notBefore to now + notAfter.
platform::Bytes certificateFor(EVP_PKEY* key, std::chrono::seconds notBefore, std::chrono::seconds notAfter);
// Full path of the openssl program found on $PATH.
std::string openSslProgram();
void writePem(const std::filesystem::path& path, const X509* certificate);
void writePem(const std::filesystem::path& path, EVP_PKEY* key);

}  // namespace zyl::test
