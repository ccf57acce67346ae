/*
 * Checks the rules of the peer pin on their own: which keys have a fingerprint, which strings
 * count as a pin, and which certificates match one. No handshake takes place; channels are only
 * constructed, to see that their constructor holds to the same rule as wellFormed.
 */
#include "smart-client/streams/smart_tls_pin.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "smart-client/streams/smart_tls_channel.hpp"
#include "smart-client/streams/tests/support/channel_pair.hpp"
#include "smart-client/streams/tests/support/stream_pair.hpp"
#include "smart-client/streams/tests/support/test_identity.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/tests/support/openssl_test_tools.hpp"

namespace {

namespace pin = zyl::smart::ZYLSmartTLSPin;
using zyl::smart::ZYLSmartFence;
using zyl::smart::ZYLSmartTLSChannel;
using zyl::test::smart::failureOf;
using zyl::test::smart::IdentityKind;
using zyl::test::smart::StreamPair;
using zyl::test::smart::testIdentity;

TEST(SmartTLSPin, FingerprintsAreTheDeviceIdentitysOwn) {
  for (int i = 0; i < 4; ++i) {
    const auto key = zyl::test::generateKey("P-256");
    const auto ours = pin::fingerprint(key.get());
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(*ours, zyl::core::ZYLDeviceIdentity::publicKeyFingerprint(key.get()));
    EXPECT_TRUE(pin::wellFormed(*ours));
  }
  // An empty optional, not an exception, marks a key that cannot be pinned. secp256k1 is a 256-bit
  // curve as well, so the curve decides and not only the key size.
  EXPECT_FALSE(pin::fingerprint(zyl::test::generateKey("P-384").get()).has_value());
  EXPECT_FALSE(pin::fingerprint(zyl::test::generateKey("secp256k1").get()).has_value());
  EXPECT_FALSE(pin::fingerprint(nullptr).has_value());
}

TEST(SmartTLSPin, APinMustBeSixtyFourLowerCaseHexDigits) {
  const std::string good(64, 'a');
  const std::vector<std::pair<std::string, bool>> cases = {
      {good, true},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {"A" + std::string(63, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {"", false},
  };
  StreamPair streams;
  const auto identity = testIdentity();
  for (const auto& [fingerprint, accepted] : cases) {
    EXPECT_EQ(pin::wellFormed(fingerprint), accepted) << fingerprint;
    // The same string also goes through the channel's constructor, which refuses a malformed pin
    // before any handshake. The channel is never started and is gone before the next turn.
    const auto made = failureOf([&] {
      ZYLSmartTLSChannel channel(streams.stream(StreamPair::client), identity.identity, fingerprint, false, "peer",
                                 ZYLSmartFence::make());
    });
    EXPECT_EQ(made, accepted ? "ok" : "tls_identity") << fingerprint;
  }
}

TEST(SmartTLSPin, OnlyASelfSignedCurrentP256LeafWithThePinnedKeyMatches) {
  struct Case {
    const char* name;
    IdentityKind kind;
    bool pinItsOwn;
    bool matches;
  };
  // In the last three rows the pin is the leaf's own, so the refusal has to come from the
  // certificate's dates, issuer or signature.
  const std::vector<Case> cases = {
      {"device leaf", IdentityKind::device, true, true},
      {"another key's pin", IdentityKind::device, false, false},
      {"P-384 key", IdentityKind::p384, true, false},
      {"expired", IdentityKind::expired, true, false},
      {"signed by another key", IdentityKind::foreignSigned, true, false},
      {"issued and signed by another", IdentityKind::issuedByOther, true, false},
  };
  for (const auto& c : cases) {
    const auto identity = testIdentity(c.kind);
    X509* leaf = const_cast<X509*>(identity.identity.certificate());
    // X509_get0_pubkey adds no reference and `identity` owns the certificate, so neither the key
    // nor the leaf is freed here.
    const auto own = pin::fingerprint(X509_get0_pubkey(leaf));
    // A P-384 key has no fingerprint, so `own` is empty and that row takes the altered pin
    // although pinItsOwn is true.
    const std::string expected = c.pinItsOwn && own ? *own : zyl::test::smart::offByOneDigit(identity.fingerprint);
    EXPECT_EQ(pin::matches(leaf, expected), c.matches) << c.name;
  }
  EXPECT_FALSE(pin::matches(nullptr, std::string(64, 'a')));
}

}  // namespace
