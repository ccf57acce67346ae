#pragma once
// The device key committed beside the tests and what it must give: its
// public key record, its fingerprint and a signature made by it elsewhere.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/tests/support/openssl_test_tools.hpp"

namespace zyl::player::test {

inline std::string dataFile(const char* name) {
  const char* folder = std::getenv("ZYL_TEST_DATA_DIR");
  if (folder == nullptr) throw std::runtime_error("ZYL_TEST_DATA_DIR is not set");
  std::ifstream file(std::string(folder) + "/" + name, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot read ") + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline platform::UniqueEvpPkey fixtureKey() {
  const std::string pem = dataFile("device_key.pem");
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                       BIO_free);
  platform::UniqueEvpPkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw std::runtime_error("device_key.pem is not a private key");
  return key;
}

// {"message", "public_key" (hex), "fingerprint", "signature" (hex DER)}.
inline platform::Json fixtureVector() { return platform::parseJson(dataFile("device_key_vector.json")); }

inline std::string hex(const platform::Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

inline platform::Bytes unhex(const std::string& text) {
  platform::Bytes bytes;
  for (std::size_t at = 0; at + 1 < text.size(); at += 2) bytes.push_back(std::stoi(text.substr(at, 2), nullptr, 16));
  return bytes;
}

inline platform::UniqueEvpPkey shared(EVP_PKEY* key) {
  if (EVP_PKEY_up_ref(key) != 1) throw std::runtime_error("cannot share a key");
  return platform::UniqueEvpPkey(key);
}

// `key` with a self-signed certificate for `certified` (the same key unless
// a test pairs it with another).
inline core::ZYLTLSIdentity identityOf(EVP_PKEY* key, EVP_PKEY* certified = nullptr) {
  auto certificate = zyl::test::parseCertificate(
      zyl::test::certificateFor(certified ? certified : key, std::chrono::seconds(-60), std::chrono::hours(1)));
  if (!certificate) throw std::runtime_error("cannot certify a key");
  return {shared(key), std::move(certificate)};
}

}  // namespace zyl::player::test
