/*
 * Builds keys and certificates straight through OpenSSL, reads certificates back, writes PEM files
 * and locates the openssl program. Generation, signing, encoding and file opening throw
 * std::runtime_error on failure, while parseCertificate answers null so that a test can assert on
 * it.
 */
#include "stream-core/security/tests/support/openssl_test_tools.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <openssl/pem.h>

namespace zyl::test {

platform::UniqueEvpPkey generateKey(const char* curve) {
  platform::UniqueEvpPkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

// Null for malformed input and also for a valid certificate followed by extra bytes: d2i_X509
// moves the cursor past what it read, and the cursor must land exactly on the end.
core::impl::UniqueX509 parseCertificate(const platform::Bytes& der) {
  const unsigned char* cursor = der.data();
  core::impl::UniqueX509 certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (cursor != der.data() + der.size()) return nullptr;
  return certificate;
}

std::string commonNameOf(const X509* certificate) {
  // Zeroed so that a subject without a common name gives an empty string. Longer names are cut to
  // 255 characters plus the terminator.
  char text[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, text, sizeof text);
  return text;
}

platform::Bytes certificateFor(EVP_PKEY* key, std::chrono::seconds notBefore, std::chrono::seconds notAfter) {
  core::impl::UniqueX509 certificate(X509_new());
  X509_set_version(certificate.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
  // X509_gmtime_adj adds seconds to the current time, so -48h becomes -172800 and lies in the
  // past.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), static_cast<long>(notBefore.count()));
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(notAfter.count()));
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test peer"), -1, -1, 0);
  // The issuer is a copy of the subject, so the name must be complete before this call.
  X509_set_issuer_name(certificate.get(), name);
  X509_set_pubkey(certificate.get(), key);
  // Signing comes last because the signature covers the fields set above. Using the certificate's
  // own key makes it self-signed.
  if (X509_sign(certificate.get(), key, EVP_sha256()) <= 0) throw std::runtime_error("signing failed");
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the buffer, which is copied and then released with
  // OPENSSL_free.
  const int size = i2d_X509(certificate.get(), &der);
  if (size <= 0) throw std::runtime_error("encoding failed");
  platform::Bytes bytes(der, der + size);
  OPENSSL_free(der);
  return bytes;
}

std::string openSslProgram() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  // Folders are tried in order and the first executable match wins, as in a shell.
  for (std::string folder; std::getline(folders, folder, ':');) {
    const auto candidate = std::filesystem::path(folder) / "openssl";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  throw std::runtime_error("openssl not found on PATH");
}

namespace {
struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
std::unique_ptr<FILE, FileClose> openForWriting(const std::filesystem::path& path) {
  std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot write " + path.string());
  return file;
}
}  // namespace

void writePem(const std::filesystem::path& path, const X509* certificate) {
  auto file = openForWriting(path);
  PEM_write_X509(file.get(), certificate);
}

void writePem(const std::filesystem::path& path, EVP_PKEY* key) {
  auto file = openForWriting(path);
  // The null cipher writes the key unencrypted, so openssl can load it without asking for a
  // passphrase.
  PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  ::chmod(path.c_str(), 0600);
}

}  // namespace zyl::test
