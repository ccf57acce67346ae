/*
 * Checks that core errors compare by case and payload, can be caught through their common base and
 * give a stable code word, and that a trust policy carries its own check when copied.
 */
#include "stream-core/protocol/core_errors.hpp"

#include <gtest/gtest.h>

namespace zyl::core {
namespace {

TEST(CoreErrors, EqualityComparesCaseAndPayload) {
  EXPECT_EQ(ZYLControlError::rejected(404, "not_found"), ZYLControlError::rejected(404, "not_found"));
  // Only the status differs here, so equality must look beyond the text.
  EXPECT_NE(ZYLControlError::rejected(404, "not_found"), ZYLControlError::rejected(0, "not_found"));
  EXPECT_NE(ZYLControlError::busy("a"), ZYLControlError::busy("b"));
  EXPECT_NE(ZYLControlError::unauthorized(), ZYLControlError::pairingRequired());

  EXPECT_NE(ZYLSecureTransportError::network("reset"), ZYLSecureTransportError::network("refused"));
  EXPECT_EQ(ZYLSecureTransportError::timeout(), ZYLSecureTransportError::timeout());

  // Negative and positive statuses must come back unchanged, with no sign lost on the way.
  for (std::int32_t status : {-25300, -25293, -1, 7}) {
    const auto error = ZYLSecurityError::keychain(status);
    EXPECT_EQ(error.status(), status);
    EXPECT_EQ(error, ZYLSecurityError::keychain(status));
  }
  EXPECT_NE(ZYLSecurityError::keychain(-25300), ZYLSecurityError::keychain(-25299));
}

// The handler names the base class, so an error type that did not derive from it would escape and
// fail the test.
TEST(CoreErrors, CaughtAsTheCoreErrorWithACodeWord) {
  try {
    throw ZYLControlError::pairingRequired();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "pairing_required");
  }
  EXPECT_STREQ(ZYLSecurityError::staleAuthorization().what(), "stale_authorization");
  EXPECT_STREQ(ZYLSecureTransportError::invalidPeerCertificate().what(), "invalid_peer_certificate");
}

TEST(PeerTrustPolicy, LocalCheckIsKeptByValue) {
  // The lambda captures this counter by reference, so the original policy and its copy add to the
  // same variable.
  int calls = 0;
  const auto policy = ZYLPeerTrustPolicy::local([&calls](const std::string& fingerprint) {
    ++calls;
    if (fingerprint != "good") throw ZYLSecureTransportError::peerRejected();
  });
  const ZYLPeerTrustPolicy copy = policy;
  EXPECT_NO_THROW(copy.check("good"));
  EXPECT_THROW(copy.check("bad"), ZYLSecureTransportError);
  // Two calls, because the counter rises before the lambda throws: the rejected fingerprint counts
  // as well.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ZYLPeerTrustPolicy::pairing("").kind, ZYLPeerTrustPolicy::Case::pairing);
  EXPECT_EQ(ZYLPeerTrustPolicy::authorized("dev").deviceID, "dev");
}

}  // namespace
}  // namespace zyl::core
