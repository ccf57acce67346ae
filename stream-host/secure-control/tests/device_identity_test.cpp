#include "stream-host/secure-control/device_identity.hpp"

#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "stream-host/secure-control/host_certificate.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using platform::Bytes;
using platform::Keychain;
using platform::KeychainError;
using platform::UniqueEvpPkey;
using namespace std::chrono;

using UniqueX509 = std::unique_ptr<X509, decltype(&X509_free)>;

UniqueEvpPkey newKey(const char* curve = "P-256") { return UniqueEvpPkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve)); }

Bytes pointOf(const EVP_PKEY* key) {
  Bytes point(65);
  std::size_t length = 0;
  EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", point.data(), point.size(), &length);
  point.resize(length);
  return point;
}

UniqueX509 parse(const Bytes& der) {
  const unsigned char* cursor = der.data();
  return UniqueX509(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), X509_free);
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  std::string text;
  char digits[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

// SHA-256 of the key's SubjectPublicKeyInfo as OpenSSL encodes it.
std::string opensslFingerprint(const EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key, &der);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<std::size_t>(size), digest);
  OPENSSL_free(der);
  return hex(digest, sizeof digest);
}

Bytes issue(EVP_PKEY* key, std::array<std::uint8_t, 16> serial, system_clock::time_point now) {
  return ZYLHostCertificate::build(key, pointOf(key), serial, now);
}

time_t timeOf(const ASN1_TIME* time) {
  std::tm parts{};
  EXPECT_EQ(ASN1_TIME_to_tm(time, &parts), 1);
  return timegm(&parts);
}

TEST(HostCertificate, OpenSSLReadsEveryFieldAsLaidOut) {
  const auto key = newKey();
  const auto now = sys_days{2026y / 6 / 1} + 12h;
  const auto der = issue(key.get(), {0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, now);
  const auto certificate = parse(der);
  ASSERT_TRUE(certificate);

  EXPECT_EQ(X509_verify(certificate.get(), key.get()), 1);
  EXPECT_EQ(X509_get_version(certificate.get()), X509_VERSION_3);
  EXPECT_EQ(X509_get_signature_nid(certificate.get()), NID_ecdsa_with_SHA256);
  char name[64] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, name, sizeof name);
  EXPECT_STREQ(name, "ZYL Stream Host");
  EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(certificate.get()), X509_get_issuer_name(certificate.get())), 0);
  EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(certificate.get())), 1);

  const auto* notBefore = X509_get0_notBefore(certificate.get());
  const auto* notAfter = X509_get0_notAfter(certificate.get());
  EXPECT_EQ(ASN1_STRING_type(notBefore), V_ASN1_UTCTIME);
  EXPECT_EQ(ASN1_STRING_type(notAfter), V_ASN1_UTCTIME);  // 2046
  const auto seconds = system_clock::to_time_t(now);
  EXPECT_EQ(timeOf(notBefore), seconds - 300);
  EXPECT_EQ(timeOf(notAfter), seconds + 630'720'000);

  ASSERT_EQ(X509_get_ext_count(certificate.get()), 3);
  EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(X509_get_ext(certificate.get(), 0))), NID_basic_constraints);
  EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(X509_get_ext(certificate.get(), 1))), NID_key_usage);
  EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(X509_get_ext(certificate.get(), 2))), NID_ext_key_usage);
  EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(certificate.get(), 0)), 0);
  EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(certificate.get(), 1)), 1);
  EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(certificate.get(), 2)), 0);
  const auto flags = X509_get_extension_flags(certificate.get());
  EXPECT_TRUE(flags & EXFLAG_BCONS);
  EXPECT_FALSE(flags & EXFLAG_CA);
  EXPECT_EQ(X509_get_key_usage(certificate.get()), static_cast<std::uint32_t>(KU_DIGITAL_SIGNATURE));
  EXPECT_EQ(X509_get_extended_key_usage(certificate.get()), static_cast<std::uint32_t>(XKU_SSL_SERVER | XKU_SSL_CLIENT));

  unsigned char* info = nullptr;
  const int infoSize = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &info);
  ASSERT_EQ(infoSize, 91);
  const Bytes prefix{0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                     0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
  EXPECT_EQ(Bytes(info, info + prefix.size()), prefix);
  OPENSSL_free(info);
}

TEST(HostCertificate, NotAfterFrom2050IsGeneralizedTime) {
  const auto key = newKey();
  const auto certificate = parse(issue(key.get(), {1}, sys_days{2030y / 6 / 1}));
  ASSERT_TRUE(certificate);
  EXPECT_EQ(ASN1_STRING_type(X509_get0_notBefore(certificate.get())), V_ASN1_UTCTIME);
  EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(certificate.get())), V_ASN1_GENERALIZEDTIME);
  EXPECT_EQ(timeOf(X509_get0_notAfter(certificate.get())), system_clock::to_time_t(sys_days{2030y / 6 / 1}) + 630'720'000);
}

TEST(HostCertificate, SerialFollowsTheIntegerRule) {
  const struct {
    std::array<std::uint8_t, 16> serial;
    const char* expected;  // OpenSSL's hex of the serial number
  } cases[] = {
      {{0x00, 0x00, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "7F0102030405060708090A0B0C0D"},
      {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, "80000000000000000000000000000001"},
  };
  const auto key = newKey();
  for (const auto& c : cases) {
    const auto certificate = parse(issue(key.get(), c.serial, system_clock::now()));
    ASSERT_TRUE(certificate);
    BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate.get()), nullptr);
    char* text = BN_bn2hex(number);
    EXPECT_STREQ(text, c.expected);
    EXPECT_EQ(BN_is_negative(number), 0);
    OPENSSL_free(text);
    BN_free(number);
  }
}

TEST(HostCertificate, TheOpenSSLCommandAgrees) {
  const auto key = newKey();
  test::TempFolder folder;
  const auto path = folder.path() / "host.der";
  const auto der = issue(key.get(), {0x42}, system_clock::now());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
  const auto [status, text] = test::runToEnd("/usr/bin/openssl", {"x509", "-inform", "DER", "-noout", "-text", "-in", path.string()});
  ASSERT_EQ(status, 0) << text;
  for (const char* expected :
       {"Version: 3 (0x2)", "Signature Algorithm: ecdsa-with-SHA256", "Issuer: CN = ZYL Stream Host",
        "Subject: CN = ZYL Stream Host", "Public Key Algorithm: id-ecPublicKey", "NIST CURVE: P-256",
        "X509v3 Basic Constraints: \n                CA:FALSE", "X509v3 Key Usage: critical\n                Digital Signature\n",
        "X509v3 Extended Key Usage: \n                TLS Web Server Authentication, TLS Web Client Authentication"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(HostFingerprint, IsTheSHA256OfTheKeysSubjectPublicKeyInfo) {
  const auto key = newKey();
  const auto certificate = parse(issue(key.get(), {7}, system_clock::now()));
  const auto fromCertificate = ZYLDeviceIdentity::hash(X509_get0_pubkey(certificate.get()));
  EXPECT_EQ(fromCertificate, opensslFingerprint(key.get()));
  EXPECT_EQ(fromCertificate, ZYLDeviceIdentity::hash(key.get()));  // the private key gives the same
  EXPECT_EQ(fromCertificate.size(), 64u);
  EXPECT_EQ(fromCertificate.find_first_not_of("0123456789abcdef"), std::string::npos);

  const auto otherCurve = newKey("P-384");
  for (const EVP_PKEY* refused : {otherCurve.get(), static_cast<EVP_PKEY*>(nullptr)}) {
    try {
      ZYLDeviceIdentity::hash(refused);
      ADD_FAILURE() << "a key off P-256 has no fingerprint";
    } catch (const ZYLSecureControlError& error) {
      EXPECT_EQ(error, ZYLSecureControlError::unavailable("Public key TLS tidak tersedia"));
    }
  }
}

// What building an identity came to: its fingerprint or its error.
std::string outcomeOf(const Keychain& keychain) {
  try {
    return "fingerprint " + ZYLDeviceIdentity(keychain).publicKeyHash();
  } catch (const ZYLSecureControlError& error) {
    return std::string(error.what()) + " " + error.description();
  } catch (const KeychainError& error) {
    return "status " + std::to_string(error.status());
  }
}

class HostIdentityKeychain : public testing::Test {
 protected:
  std::size_t keysUnderTag() const {
    std::vector<platform::KeychainKey> keys;
    return keychain.copyPrivateKeys(platform::asBytes(ZYLDeviceIdentity::keyTag()), keys) == 0 ? keys.size() : 0;
  }
  bool hasCertificateFor(const EVP_PKEY* key) const {
    Bytes der;
    return keychain.copyCertificate(Keychain::publicKeyHash(key), der) == 0;
  }
  void addKey(const EVP_PKEY* key) const {
    ASSERT_EQ(keychain.addPrivateKey(platform::asBytes(ZYLDeviceIdentity::keyTag()), key), 0);
  }
  void addHostCertificateFor(EVP_PKEY* key) const {
    ASSERT_EQ(keychain.addCertificate("ZYL Stream Host", Keychain::publicKeyHash(key),
                                      issue(key, {9}, system_clock::now())),
              0);
  }

  test::TempFolder folder;
  Keychain keychain{folder.path() / "keychain"};
};

TEST_F(HostIdentityKeychain, EmptyKeychainGetsOneKeyAndOneCertificateThenKeepsThem) {
  const ZYLDeviceIdentity first(keychain);
  EXPECT_EQ(keysUnderTag(), 1u);
  const auto* key = first.identity().privateKey.get();
  EXPECT_TRUE(hasCertificateFor(key));
  EXPECT_EQ(first.publicKeyHash(), opensslFingerprint(key));
  EXPECT_EQ(X509_check_private_key(first.identity().certificate.get(), key), 1);

  const ZYLDeviceIdentity second(Keychain(folder.path() / "keychain"));
  EXPECT_EQ(second.publicKeyHash(), first.publicKeyHash());
  EXPECT_EQ(X509_cmp(second.identity().certificate.get(), first.identity().certificate.get()), 0);
  EXPECT_EQ(keysUnderTag(), 1u);
}

TEST_F(HostIdentityKeychain, StoredItemsDecideWhatLoadingDoes) {
  const auto key = newKey();
  const auto other = newKey();
  const std::string itsFingerprint = "fingerprint " + opensslFingerprint(key.get());
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string outcome;
    std::size_t keysAfter;
    bool certificateForKey;
  } cases[] = {
      {"two keys under the tag", [&] { addKey(key.get()); addKey(other.get()); },
       "unavailable Identitas TLS Host tidak tersedia", 2, false},
      {"a key without a certificate", [&] { addKey(key.get()); }, itsFingerprint, 1, true},
      {"a key and the labelled certificate of another key",
       [&] { addKey(key.get()); addHostCertificateFor(other.get()); }, "status -25300", 1, false},
      {"a labelled certificate and no key", [&] { addHostCertificateFor(other.get()); },
       "unavailable Identitas TLS Host tidak tersedia", 0, false},
      {"a key with its own certificate", [&] { addKey(key.get()); addHostCertificateFor(key.get()); }, itsFingerprint,
       1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(keychain.root());
    c.arrange();
    EXPECT_EQ(outcomeOf(keychain), c.outcome);
    EXPECT_EQ(keysUnderTag(), c.keysAfter);
    EXPECT_EQ(hasCertificateFor(key.get()), c.certificateForKey);
  }
}

TEST_F(HostIdentityKeychain, ACertificateThatIsNotForTheKeyIsRefused) {
  const auto key = newKey();
  const auto other = newKey();
  addKey(key.get());
  // Stored under the key's hash, but issued for another key.
  ASSERT_EQ(keychain.addCertificate("ZYL Stream Host", Keychain::publicKeyHash(key.get()),
                                    issue(other.get(), {3}, system_clock::now())),
            0);
  EXPECT_EQ(outcomeOf(keychain), "status -25300");
}

TEST_F(HostIdentityKeychain, FreshProcessesReportTheSameFingerprint) {
  const auto root = keychain.root().string();
  const auto first = test::runToEnd(ZYL_HOST_IDENTITY_PEER, {root, "load"});
  const auto second = test::runToEnd(ZYL_HOST_IDENTITY_PEER, {root, "load"});
  ASSERT_EQ(first.first, 0);
  EXPECT_EQ(first.second, "ok " + ZYLDeviceIdentity(keychain).publicKeyHash() + "\n");
  EXPECT_EQ(second.second, first.second);
}

TEST_F(HostIdentityKeychain, AFailedBuildStaysTheProcesssAnswer) {
  addKey(newKey().get());
  addKey(newKey().get());
  // The second load follows the removal of both keys: a new build would
  // succeed, but the first outcome holds and nothing is created.
  const auto [status, output] = test::runToEnd(ZYL_HOST_IDENTITY_PEER, {keychain.root().string(), "load", "clear", "load"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output,
            "error unavailable: Identitas TLS Host tidak tersedia\n"
            "error unavailable: Identitas TLS Host tidak tersedia\n");
  EXPECT_EQ(keysUnderTag(), 0u);
}

}  // namespace
}  // namespace zyl::host
