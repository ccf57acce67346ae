#pragma once
// Identities for the pinned TLS tests, made with OpenSSL at run time: a
// device's usual one (P-256, self-signed, valid now) and the ones a peer
// must be refused for.
#include <string>

#include "smart-client/streams/smart_tls_identity.hpp"

namespace zyl::test::smart {

enum class IdentityKind {
  device,         // P-256, self-signed, valid from an hour ago for a day
  p384,           // a P-384 key
  expired,        // P-256, valid until an hour ago
  foreignSigned,  // P-256, names itself as issuer but is signed by another key
  issuedByOther,  // P-256, names another issuer, which signed it
};

struct TestIdentity {
  zyl::smart::ZYLSmartTLSIdentity identity;
  // The fingerprint a peer pins: of the key for P-256, else of another
  // P-256 key (no fingerprint can name a P-384 key).
  std::string fingerprint;
};

TestIdentity testIdentity(IdentityKind kind = IdentityKind::device);
// Two identities of each kind per process (`which` 0 or 1, for the two
// ends of a channel), made on first use, from any thread.
const TestIdentity& sharedIdentity(IdentityKind kind, int which);

// `fingerprint` with its last digit changed.
std::string offByOneDigit(std::string fingerprint);

}  // namespace zyl::test::smart
