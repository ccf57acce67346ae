/*
 * Builds X.509 certificates with OpenSSL in a fixed order: a fresh key, an unsigned certificate
 * holding it, the extensions for its role, then the signature. Roots, intermediates and servers
 * share these steps and differ in their extensions and in whose name and key sign them. A failed
 * step that is checked throws a std::runtime_error naming it.
 */
#include "tests/support/test_authority.hpp"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace zyl::test {
namespace {

void require(bool done, const char* step) {
  if (!done) throw std::runtime_error(std::string("test certificate: ") + step);
}

PrivateKey freshKey() {
  PrivateKey key(EVP_EC_gen("P-256"));
  require(key != nullptr, "key");
  return key;
}

long nextSerial() {
  static long serial = 1;
  return ++serial;
}

// The issuer and the certificate go into the context because values such as "hash" and
// "keyid:always" are computed from their keys and extensions. X509_add_ext stores a copy, so the
// extension made here is freed afterwards.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  require(extension != nullptr, "extension");
  require(X509_add_ext(certificate, extension, -1) == 1, "add extension");
  X509_EXTENSION_free(extension);
}

// A certificate for `subject` holding `key`, to be signed by its issuer.
Certificate unsigned_(const std::string& subject, EVP_PKEY* key) {
  Certificate certificate(X509_new());
  require(certificate != nullptr, "certificate");
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), nextSerial());
  // Starts a minute in the past, so a slightly slower clock still accepts the certificate.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(subject.c_str()), -1,
                             -1, 0);
  require(X509_set_pubkey(certificate.get(), key) == 1, "public key");
  return certificate;
}

// Must come last, since the signature covers everything set before it. The public key has to be in
// place for the subject key identifier's hash, and an issuer needs its own identifier already,
// because "keyid:always" copies it. A self-signed root gets no authority key identifier.
void sign(X509* certificate, X509* issuer, EVP_PKEY* issuerKey) {
  require(X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) == 1, "issuer");
  addExtension(certificate, issuer, NID_subject_key_identifier, "hash");
  if (issuer != certificate) addExtension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
  require(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "sign");
}

}  // namespace

TestAuthority::TestAuthority(const std::string& name) : key_(freshKey()) {
  certificate_ = unsigned_(name, key_.get());
  addExtension(certificate_.get(), certificate_.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(certificate_.get(), certificate_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  sign(certificate_.get(), certificate_.get(), key_.get());
}

TestAuthority::TestAuthority(const TestAuthority& issuer, const std::string& name) : key_(freshKey()) {
  certificate_ = unsigned_(name, key_.get());
  addExtension(certificate_.get(), issuer.certificate(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(certificate_.get(), issuer.certificate(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // The issuer's key signs, while key_ stays this authority's own for what it issues later.
  sign(certificate_.get(), issuer.certificate(), issuer.key_.get());
}

ServerIdentity TestAuthority::issueServer(const std::vector<std::string>& dnsNames) const {
  ServerIdentity server{nullptr, freshKey()};
  server.certificate = unsigned_(dnsNames.empty() ? "server" : dnsNames.front(), server.key.get());
  std::string names;
  // For "a.test" and "b.test" this gives "DNS:a.test,DNS:b.test". With no names, the subject is
  // "server" and the alternative name extension is left out.
  for (const auto& dns : dnsNames) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  addExtension(server.certificate.get(), certificate(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server.certificate.get(), certificate(), NID_ext_key_usage, "serverAuth");
  if (!names.empty()) addExtension(server.certificate.get(), certificate(), NID_subject_alt_name, names);
  sign(server.certificate.get(), certificate(), key_.get());
  return server;
}

void ServerIdentity::writePem(const std::filesystem::path& certificateFile,
                              const std::filesystem::path& keyFile) const {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(certificateFile.c_str(), "w"), std::fclose);
  require(out != nullptr && PEM_write_X509(out.get(), certificate.get()) == 1, "write certificate");
  std::unique_ptr<FILE, int (*)(FILE*)> keyOut(std::fopen(keyFile.c_str(), "w"), std::fclose);
  // With no cipher given, the key is written unencrypted, so the other process needs no
  // passphrase.
  require(keyOut != nullptr && PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "write key");
}

void TestAuthority::writePem(const std::filesystem::path& file) const {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "w"), std::fclose);
  require(out != nullptr, "open pem");
  require(PEM_write_X509(out.get(), certificate()) == 1, "write pem");
}

}  // namespace zyl::test
