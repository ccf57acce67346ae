/*
 * Makes a fresh EC key, puts it in a certificate whose dates, issuer name and signing key depend
 * on the kind, and returns both with the fingerprint a peer would pin. testIdentity does this anew
 * on each call, while sharedIdentity builds two full sets once and hands out references into them.
 * A failed key generation, certificate allocation or signing throws std::runtime_error.
 */
#include "smart-client/streams/tests/support/test_identity.hpp"

#include <stdexcept>
#include <vector>

#include "smart-client/streams/smart_tls_pin.hpp"

namespace zyl::test::smart {
namespace {

using zyl::smart::impl::UniqueX509;
using UniqueName = std::unique_ptr<X509_NAME, zyl::smart::impl::OpenSslFree<X509_NAME, X509_NAME_free>>;

platform::UniqueEvpPkey generateKey(const char* curve) {
  platform::UniqueEvpPkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

// The dates are offsets in seconds from now, negative for the past. The public half of `key` goes
// into the certificate and `signer` signs it, so two different keys give a signature that the
// certificate's own key can't verify. Without an issuer the subject name serves as both.
UniqueX509 certificate(EVP_PKEY* key, EVP_PKEY* signer, long notBefore, long notAfter,
                       const char* issuer = nullptr) {
  UniqueX509 made(X509_new());
  if (!made) throw std::runtime_error("certificate allocation failed");
  X509_set_version(made.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(made.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(made.get()), notBefore);
  X509_gmtime_adj(X509_getm_notAfter(made.get()), notAfter);
  X509_NAME* name = X509_get_subject_name(made.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ZYL Stream test"), -1,
                             -1, 0);
  if (issuer) {
    UniqueName other(X509_NAME_new());
    X509_NAME_add_entry_by_txt(other.get(), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(issuer), -1,
                               -1, 0);
    X509_set_issuer_name(made.get(), other.get());
  } else {
    X509_set_issuer_name(made.get(), name);
  }
  X509_set_pubkey(made.get(), key);
  if (X509_sign(made.get(), signer, EVP_sha256()) <= 0) throw std::runtime_error("certificate signing failed");
  return made;
}

}  // namespace

TestIdentity testIdentity(IdentityKind kind) {
  constexpr long kHour = 3600;
  auto key = generateKey(kind == IdentityKind::p384 ? "P-384" : "P-256");
  UniqueX509 leaf;
  switch (kind) {
    case IdentityKind::device:
    case IdentityKind::p384:
      leaf = certificate(key.get(), key.get(), -kHour, 24 * kHour);
      break;
    case IdentityKind::expired:
      leaf = certificate(key.get(), key.get(), -2 * kHour, -kHour);
      break;
    case IdentityKind::foreignSigned:
      leaf = certificate(key.get(), generateKey("P-256").get(), -kHour, 24 * kHour);
      break;
    case IdentityKind::issuedByOther:
      leaf = certificate(key.get(), generateKey("P-256").get(), -kHour, 24 * kHour, "ZYL Stream test issuer");
      break;
  }
  // Has to run before the return statement, which moves the key away.
  auto fingerprint = zyl::smart::ZYLSmartTLSPin::fingerprint(key.get());
  if (!fingerprint) fingerprint = zyl::smart::ZYLSmartTLSPin::fingerprint(generateKey("P-256").get());
  return {zyl::smart::ZYLSmartTLSIdentity(std::move(leaf), std::move(key)), *fingerprint};
}

const TestIdentity& sharedIdentity(IdentityKind kind, int which) {
  // Relies on the kinds counting up from 0 with issuedByOther last; a kind added after it would be
  // left out of the table.
  constexpr int kKinds = static_cast<int>(IdentityKind::issuedByOther) + 1;
  static const std::vector<TestIdentity> made = [] {
    std::vector<TestIdentity> all;
    for (int copy = 0; copy < 2; ++copy)
      for (int k = 0; k < kKinds; ++k) all.push_back(testIdentity(static_cast<IdentityKind>(k)));
    return all;
  }();
  // Set 0 fills the first five entries and set 1 the next five: foreignSigned (3) with `which` 1
  // is entry 5 + 3 = 8.
  return made[static_cast<std::size_t>((which == 0 ? 0 : kKinds) + static_cast<int>(kind))];
}

// A final '0' becomes '1' and any other character becomes '0', so the length stays the same; empty
// text comes back empty.
std::string offByOneDigit(std::string fingerprint) {
  if (!fingerprint.empty()) fingerprint.back() = fingerprint.back() == '0' ? '1' : '0';
  return fingerprint;
}

}  // namespace zyl::test::smart
