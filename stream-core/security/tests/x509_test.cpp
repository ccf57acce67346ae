/*
 * Checks a DER and X.509 writer in two ways: against fixed octets for the small encoders (lengths,
 * integers, times, public key), and by reading whole certificates back with OpenSSL, through its
 * library and through its command-line program. The certificate cases go through one call,
 * selfSignedCertificate, so they cover how the small encoders are put together. The last cases
 * look at the serial over many rounds and at the errors for a failed random draw and an unsuitable
 * curve.
 */
#include "stream-core/security/x509.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "platform/secure_random.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/tests/support/openssl_test_tools.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::core {
namespace {

using platform::Bytes;
namespace X = ZYLX509;

TEST(X509Writer, LengthOctets) {
  // Counts up to 127 take one octet. Larger ones start with 0x80 plus the number of octets that
  // follow: 300 is 0x012C, two octets, hence 82 01 2C.
  const struct {
    std::size_t count;
    Bytes octets;
  } cases[] = {
      {0, {0x00}},          {127, {0x7F}},
      {128, {0x81, 0x80}},  {200, {0x81, 0xC8}},
      {255, {0x81, 0xFF}},  {256, {0x82, 0x01, 0x00}},
      {300, {0x82, 0x01, 0x2C}}, {65536, {0x83, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(X::length(c.count), c.octets) << c.count;
}

TEST(X509Writer, TaggedAndSequenceUseLongLengths) {
  const Bytes content(200, 0xAB);
  const auto encoded = X::tagged(0x04, content);
  ASSERT_EQ(encoded.size(), 203u);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 3), (Bytes{0x04, 0x81, 0xC8}));
  EXPECT_EQ(X::sequence({Bytes{0x05, 0x00}, Bytes{0x02, 0x01, 0x01}}), (Bytes{0x30, 0x05, 0x05, 0x00, 0x02, 0x01, 0x01}));
}

TEST(X509Writer, IntegersAreMinimalAndNonNegative) {
  // DER drops leading zeros but keeps or adds one where the top bit would otherwise make the
  // number negative: 80 becomes 00 80, 00 FF 01 keeps its zero, and an empty magnitude is written
  // as zero.
  const struct {
    Bytes magnitude;
    Bytes encoded;
  } cases[] = {
      {{0x00, 0x00, 0x7F}, {0x02, 0x01, 0x7F}},
      {{0x80}, {0x02, 0x02, 0x00, 0x80}},
      {{}, {0x02, 0x01, 0x00}},
      {{0x00, 0x00}, {0x02, 0x01, 0x00}},
      {{0x00, 0xFF, 0x01}, {0x02, 0x03, 0x00, 0xFF, 0x01}},
      {{0x01, 0x00}, {0x02, 0x02, 0x01, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(X::integer(c.magnitude), c.encoded);
}

// Sets TZ for the test's duration.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* current = std::getenv("TZ")) previous_ = current;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    // An unset variable has to be unset again; TZ set to an empty string would mean something else
    // to the C library. tzset makes the library take over the restored value.
    if (previous_) ::setenv("TZ", previous_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

TEST(X509Writer, GeneralizedTimeIsUtcWhateverTheTimeZone) {
  ScopedTimeZone zone("Pacific/Auckland");
  using std::chrono::system_clock;
  const struct {
    std::int64_t unixSeconds;
    std::string text;
  } cases[] = {
      {1735787045, "20250102030405Z"},  // 2025-01-02 03:04:05 UTC, already the 2nd in Auckland's afternoon
      {2556143999, "20501231235959Z"},  // past 2049: still GeneralizedTime
      {0, "19700101000000Z"},
  };
  for (const auto& c : cases) {
    // The extra 999 milliseconds must be cut off, not rounded up to the next second. Below, 0x18
    // is the tag and 0x0F the length of the 15 characters.
    const auto encoded = X::generalizedTime(system_clock::time_point(std::chrono::seconds(c.unixSeconds)) +
                                            std::chrono::milliseconds(999));
    Bytes expected{0x18, 0x0F};
    expected.insert(expected.end(), c.text.begin(), c.text.end());
    EXPECT_EQ(encoded, expected) << c.text;
  }
}

TEST(X509Writer, SubjectPublicKeyInfoHasTheNamedCurvePrefix) {
  Bytes point(65, 0x11);
  point[0] = 0x04;
  const auto info = X::subjectPublicKeyInfo(point);
  const Bytes prefix{0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                     0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
  // 26 prefix octets and the 65 of the point make 91. The lengths inside agree: 0x59 is 89, what
  // follows the outer header, and 0x42 is 66, the unused-bits octet plus the point.
  ASSERT_EQ(info.size(), 91u);
  EXPECT_EQ(Bytes(info.begin(), info.begin() + 26), prefix);
  EXPECT_EQ(Bytes(info.begin() + 26, info.end()), point);
}

TEST(X509Writer, CertificateReadsBackAsSelfSignedVersion3) {
  const auto key = test::generateKey("P-256");
  const auto before = std::time(nullptr);
  const auto der = X::selfSignedCertificate(key.get(), "ZYL Stream Apple");
  const auto after = std::time(nullptr);
  const auto certificate = test::parseCertificate(der);
  ASSERT_TRUE(certificate);

  EXPECT_EQ(X509_get_version(certificate.get()), 2);
  EXPECT_EQ(X509_get_signature_nid(certificate.get()), NID_ecdsa_with_SHA256);
  EXPECT_EQ(X509_get_ext_count(certificate.get()), 0);
  EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(certificate.get()), X509_get_subject_name(certificate.get())), 0);
  EXPECT_EQ(test::commonNameOf(certificate.get()), "ZYL Stream Apple");
  EXPECT_EQ(X509_verify(certificate.get(), key.get()), 1);
  EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(certificate.get()), key.get()), 1);

  const ASN1_TIME* notBefore = X509_get0_notBefore(certificate.get());
  const ASN1_TIME* notAfter = X509_get0_notAfter(certificate.get());
  EXPECT_EQ(ASN1_STRING_type(notBefore), V_ASN1_GENERALIZEDTIME);
  EXPECT_EQ(ASN1_STRING_type(notAfter), V_ASN1_GENERALIZEDTIME);
  int days = 0, seconds = 0;
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, notBefore, notAfter), 1);
  // 7300 days of 86400 seconds are 630,720,000; the extra 300 seconds are the span by which
  // notBefore lies before the time of signing.
  EXPECT_EQ(std::int64_t{days} * 86400 + seconds, 630'720'300);
  EXPECT_LE(X509_cmp_time(notBefore, nullptr), 0);
  // notBefore is expected 300 seconds before a moment between before and after. Each limit is
  // moved out by one second because X509_cmp_time reports an equal time as earlier.
  time_t earliest = before - 301;
  time_t latest = after - 299;
  EXPECT_GT(X509_cmp_time(notBefore, &earliest), 0);
  EXPECT_LT(X509_cmp_time(notBefore, &latest), 0);

  // The signature algorithm carries no NULL parameters, in both places.
  const Bytes algorithm{0x30, 0x0A, 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};
  // The length 0x0A covers the ten octets of the identifier alone; with NULL parameters it would
  // be larger and the search would not match. The two hits are the one inside the signed part and
  // the one beside the signature.
  std::size_t occurrences = 0;
  for (auto at = std::search(der.begin(), der.end(), algorithm.begin(), algorithm.end()); at != der.end();
       at = std::search(at + 1, der.end(), algorithm.begin(), algorithm.end()))
    ++occurrences;
  EXPECT_EQ(occurrences, 2u);
}

TEST(X509Writer, OpenSslCommandLineReadsTheCertificate) {
  const auto key = test::generateKey("P-256");
  test::TempFolder folder;
  const auto path = folder.path() / "device.der";
  const auto der = X::selfSignedCertificate(key.get(), "ZYL Stream Apple");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // program opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));

  const auto [status, text] = test::runToEnd(test::openSslProgram(), {"x509", "-inform", "DER", "-in", path.string(), "-noout", "-text"});
  ASSERT_EQ(status, 0) << text;
  for (const char* expected : {"Version: 3 (0x2)", "Signature Algorithm: ecdsa-with-SHA256",
                               "Issuer: CN = ZYL Stream Apple", "Subject: CN = ZYL Stream Apple", "NIST CURVE: P-256"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("X509v3 extensions"), std::string::npos) << text;
}

TEST(X509Writer, SerialIsPositiveNonZeroAndAtMost16Bytes) {
  const auto key = test::generateKey("P-256");
  for (int round = 0; round < 64; ++round) {
    const auto certificate = test::parseCertificate(X::selfSignedCertificate(key.get(), "n"));
    ASSERT_TRUE(certificate);
    unsigned char* encoded = nullptr;
    const int size = i2d_ASN1_INTEGER(X509_get0_serialNumber(certificate.get()), &encoded);
    ASSERT_GT(size, 2);
    const Bytes integer(encoded, encoded + size);
    OPENSSL_free(encoded);
    // Short-form length: tag, length, content.
    const auto contentLength = integer[1];
    ASSERT_EQ(integer.size(), 2u + contentLength);
    EXPECT_GE(contentLength, 1);
    EXPECT_LE(contentLength, 16);
    EXPECT_LT(integer[2], 0x80);
    EXPECT_FALSE(contentLength == 1 && integer[2] == 0);
  }
}

TEST(X509Writer, FailuresKeepTheirCause) {
  {
    // The key is made before the failure begins, so the failed draw happens inside
    // selfSignedCertificate.
    const auto key = test::generateKey("P-256");
    platform::ScopedRandomFailure failure;
    try {
      X::selfSignedCertificate(key.get(), "n");
      FAIL() << "a certificate without a serial";
    } catch (const ZYLSecurityError& error) {
      EXPECT_EQ(error, ZYLSecurityError::keychain(platform::kRandomFailure));
    }
  }
  const auto p384 = test::generateKey("P-384");
  try {
    X::selfSignedCertificate(p384.get(), "n");
    FAIL() << "a P-384 key was accepted";
  } catch (const ZYLSecurityError& error) {
    EXPECT_EQ(error, ZYLSecurityError::identityGeneration());
  }
}

}  // namespace
}  // namespace zyl::core
