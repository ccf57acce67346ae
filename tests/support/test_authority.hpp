#pragma once
// Certificate authorities and server certificates made on the spot, for TLS
// peers the tests stand up. P-256 keys; every certificate valid for a day.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zyl::test {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Certificate = std::unique_ptr<X509, X509Free>;
using PrivateKey = std::unique_ptr<EVP_PKEY, KeyFree>;

// A server's certificate and its key.
struct ServerIdentity {
  Certificate certificate;
  PrivateKey key;

  // Both as PEM files, for a server in another process.
  void writePem(const std::filesystem::path& certificateFile, const std::filesystem::path& keyFile) const;
};

class TestAuthority {
 public:
  // A self-signed root.
  explicit TestAuthority(const std::string& name);
  // An intermediate authority that `issuer` signs.
  TestAuthority(const TestAuthority& issuer, const std::string& name);

  // A TLS server certificate for the DNS names given.
  ServerIdentity issueServer(const std::vector<std::string>& dnsNames) const;

  X509* certificate() const { return certificate_.get(); }
  // Writes the authority's certificate as PEM, for SSL_CERT_FILE.
  void writePem(const std::filesystem::path& file) const;

 private:
  Certificate certificate_;
  PrivateKey key_;
};

}  // namespace zyl::test
