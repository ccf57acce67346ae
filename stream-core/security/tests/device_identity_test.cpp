/*
 * Checks how a device's TLS identity is created, reloaded and refused, against a keychain in a
 * temporary folder. Constructing ZYLDeviceIdentity twice with the same namespace over that
 * keychain makes the second one meet whatever the first one stored. Between constructions the
 * tests read, delete or replace the stored items directly through Keychain: the private key by a
 * tag derived from the namespace, the certificate by the hash of its public key. One test also has
 * a second process open the same folder, which shows that the identity lives on disk and not in
 * this process.
 */
#include "stream-core/security/device_identity.hpp"

#include <fcntl.h>

#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/tests/support/openssl_test_tools.hpp"
#include "stream-core/security/x509.hpp"
#include "tests/support/child_process.hpp"
#include "platform/unique_fd.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::core {
namespace {

using platform::Bytes;
using platform::Keychain;

constexpr const char* kNamespace = "com.zyl.stream.player.macos.control.v1";

// Two zero-padded lowercase digits per byte, so 32 digest bytes give 64 characters; byte 0x0a
// becomes "0a", not "a".
std::string hexSha256(const Bytes& bytes) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  std::string text;
  // Room for two digits and the terminator snprintf writes.
  char pair[3];
  for (auto byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// Must equal the tag the identity stores its private key under; with any other suffix the direct
// lookups and deletions below would miss the key.
Bytes tagOf(const std::string& ns) {
  const auto text = ns + ".tls.private-key";
  return Bytes(text.begin(), text.end());
}

class DeviceIdentity : public ::testing::Test {
 protected:
  // Declared before keychain_, whose initializer calls folder_.path(); members are built in this
  // order and destroyed in reverse, so the folder outlives the keychain.
  test::TempFolder folder_;
  Keychain keychain_{folder_.path() / "keychain"};
};

TEST_F(DeviceIdentity, FirstUseCreatesKeyAndCertificateLaterUsesLoadThem) {
  const ZYLDeviceIdentity first(kNamespace, keychain_);
  platform::UniqueEvpPkey storedKey;
  ASSERT_EQ(keychain_.copyPrivateKey(tagOf(kNamespace), storedKey), 0);
  // EVP_PKEY_eq returns 1 for equal keys, 0 for different ones and a negative value when it cannot
  // compare, so only 1 will do.
  EXPECT_EQ(EVP_PKEY_eq(storedKey.get(), first.identity().privateKey.get()), 1);
  Bytes storedCertificate;
  // The hash of the public key is the link between the two items: whoever holds the key can find
  // its certificate.
  ASSERT_EQ(keychain_.copyCertificate(Keychain::publicKeyHash(storedKey.get()), storedCertificate), 0);
  EXPECT_EQ(storedCertificate, first.certificateDER());
  EXPECT_EQ(test::commonNameOf(first.certificate()), "ZYL Stream Apple");

  // The same certificate bytes again: nothing was written a second time.
  const ZYLDeviceIdentity second(kNamespace, keychain_);
  EXPECT_EQ(second.fingerprint(), first.fingerprint());
  EXPECT_EQ(second.certificateDER(), first.certificateDER());

  const auto [status, output] =
      test::runToEnd(ZYL_TLS_PEER, {"fingerprint", keychain_.root().string(), kNamespace});
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(output, first.fingerprint() + "\n");
}

TEST_F(DeviceIdentity, FingerprintIsTheHashOfTheRebuiltPublicKeyInfo) {
  const ZYLDeviceIdentity identity(kNamespace, keychain_);
  const auto& fingerprint = identity.fingerprint();
  ASSERT_EQ(fingerprint.size(), 64u);
  EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ZYLDeviceIdentity::fingerprint(identity.certificate()), fingerprint);

  // An uncompressed P-256 point: the byte 0x04, then X and Y at 32 bytes each, 65 in all.
  Bytes point(65);
  std::size_t length = 0;
  ASSERT_EQ(EVP_PKEY_get_octet_string_param(identity.identity().privateKey.get(), "encoded-pub-key", point.data(),
                                            point.size(), &length),
            1);
  ASSERT_EQ(length, 65u);
  EXPECT_EQ(fingerprint, hexSha256(ZYLX509::subjectPublicKeyInfo(point)));
  // The fingerprint covers the public key info alone, which is why a renewed certificate for the
  // same key can keep it.
  EXPECT_NE(fingerprint, hexSha256(identity.certificateDER()));
}

TEST_F(DeviceIdentity, NamespacesAreIndependent) {
  const ZYLDeviceIdentity player(kNamespace, keychain_);
  const ZYLDeviceIdentity other("id.tavorin.zylstream.apple", keychain_);
  EXPECT_NE(player.fingerprint(), other.fingerprint());
  EXPECT_EQ(ZYLDeviceIdentity(kNamespace, keychain_).fingerprint(), player.fingerprint());
}

TEST_F(DeviceIdentity, MissingItemsAreCompletedNeverReplaced) {
  const ZYLDeviceIdentity original(kNamespace, keychain_);
  const auto hash = Keychain::publicKeyHash(original.identity().privateKey.get());

  // A lost certificate is rewritten for the same key.
  ASSERT_EQ(keychain_.deleteCertificate(hash), 0);
  const ZYLDeviceIdentity recertified(kNamespace, keychain_);
  EXPECT_EQ(recertified.fingerprint(), original.fingerprint());
  // The bytes differ, so this certificate was made anew rather than found, although the
  // fingerprint is unchanged.
  EXPECT_NE(recertified.certificateDER(), original.certificateDER());

  // A lost key makes a new identity.
  ASSERT_EQ(keychain_.deletePrivateKey(tagOf(kNamespace)), 0);
  const ZYLDeviceIdentity rekeyed(kNamespace, keychain_);
  EXPECT_NE(rekeyed.fingerprint(), original.fingerprint());
}

TEST_F(DeviceIdentity, StoredCertificateForAnotherKeyIsRefusedAndKept) {
  const ZYLDeviceIdentity original(kNamespace, keychain_);
  const auto hash = Keychain::publicKeyHash(original.identity().privateKey.get());
  // The stranger's certificate carries the usual common name and is filed under the original key's
  // hash. Lookup and name therefore both look right, and only comparing its public key with the
  // stored key shows the mismatch.
  const auto stranger = test::generateKey("P-256");
  const auto foreign = ZYLX509::selfSignedCertificate(stranger.get(), "ZYL Stream Apple");
  ASSERT_EQ(keychain_.deleteCertificate(hash), 0);
  ASSERT_EQ(keychain_.addCertificate(std::string(kNamespace) + ".tls.certificate", hash, foreign), 0);

  try {
    ZYLDeviceIdentity identity(kNamespace, keychain_);
    FAIL() << "a certificate for another key was accepted";
  } catch (const ZYLSecurityError& error) {
    EXPECT_EQ(error, ZYLSecurityError::invalidCertificate());
  }
  Bytes stored;
  ASSERT_EQ(keychain_.copyCertificate(hash, stored), 0);
  // The refusal must not repair anything: the foreign certificate is still stored, byte for byte.
  EXPECT_EQ(stored, foreign);
}

TEST_F(DeviceIdentity, UnusableKeychainReportsItsStatus) {
  // A file where the keychain folder should be.
  const auto root = folder_.path() / "not-a-folder";
  { platform::UniqueFd file(::open(root.c_str(), O_CREAT | O_WRONLY, 0600)); }
  const Keychain broken(root);
  platform::UniqueEvpPkey ignored;
  // The expected status is asked of the keychain itself rather than written down here. It must not
  // be "not found", because that answer is what leads to a new identity being created.
  const auto status = broken.copyPrivateKey(tagOf(kNamespace), ignored);
  ASSERT_NE(status, 0);
  ASSERT_NE(status, platform::kKeychainItemNotFound);
  try {
    ZYLDeviceIdentity identity(kNamespace, broken);
    FAIL() << "an unusable keychain was accepted";
  } catch (const ZYLSecurityError& error) {
    EXPECT_EQ(error, ZYLSecurityError::keychain(status));
  }
}

TEST_F(DeviceIdentity, FingerprintOfACertificateOffP256IsRefused) {
  const auto key = test::generateKey("P-384");
  const auto certificate = test::parseCertificate(test::certificateFor(key.get(), std::chrono::seconds(-60),
                                                                       std::chrono::hours(1)));
  ASSERT_TRUE(certificate);
  // P-384 is a valid curve and the certificate parses; it is refused because fingerprints are
  // defined for P-256 keys only. A null certificate throws the same exception type.
  EXPECT_THROW(ZYLDeviceIdentity::fingerprint(certificate.get()), ZYLSecurityError);
  EXPECT_THROW(ZYLDeviceIdentity::fingerprint(nullptr), ZYLSecurityError);
}

TEST_F(DeviceIdentity, ConcurrentFirstUsesAgreeOnOneKey) {
  // Sized before any thread starts and never resized, so each thread's reference to its own
  // element stays valid.
  std::vector<std::string> fingerprints(6);
  {
    // The jthreads join when this block ends, so all six results are written before they are read
    // below.
    std::vector<std::jthread> threads;
    for (auto& fingerprint : fingerprints)
      threads.emplace_back([&] { fingerprint = ZYLDeviceIdentity(kNamespace, keychain_).fingerprint(); });
  }
  // A set drops duplicates: size 1 means that all six threads ended up with the same key,
  // whichever of them created it.
  EXPECT_EQ(std::set<std::string>(fingerprints.begin(), fingerprints.end()).size(), 1u);
}

TEST_F(DeviceIdentity, RegistrationIdentityIsTheSameKeyAndCertificate) {
  const ZYLDeviceIdentity identity(kNamespace, keychain_);
  const auto registration = ZYLDeviceIdentity::internetRegistrationIdentity(kNamespace, keychain_);
  // The two libcrypto comparisons report equality differently: EVP_PKEY_eq gives 1, X509_cmp gives
  // 0.
  EXPECT_EQ(EVP_PKEY_eq(registration.privateKey.get(), identity.identity().privateKey.get()), 1);
  EXPECT_EQ(X509_cmp(registration.certificate.get(), identity.certificate()), 0);
}

}  // namespace
}  // namespace zyl::core
