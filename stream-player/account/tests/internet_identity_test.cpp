/*
 * Exercises the internet identity: the public record it derives from a key and certificate, the
 * signatures it makes, and the inputs its constructor refuses. Most tests start from the fixture
 * key, so results can be compared with a stored vector, and signatures are checked through OpenSSL
 * directly as well as through the test backend's verifier. Refusals are run from one table whose
 * builders are turned into short result strings, while a signing failure is provoked separately
 * with a key that passes construction.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include "platform/base64.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/impl/openssl_handles.hpp"
#include "stream-player/account/internet_error.hpp"
#include "stream-player/account/internet_identity.hpp"
#include "stream-player/account/tests/identity_fixture.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using platform::Bytes;
using platform::Json;
using platform::UniqueEvpPkey;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// EVP_DigestVerify over the DER SubjectPublicKeyInfo, apart from the code under test.
bool verifies(const Bytes& subjectPublicKeyInfo, const Bytes& message, const Bytes& signature) {
  // d2i_PUBKEY advances the pointer it is given, so it gets a local copy.
  const unsigned char* cursor = subjectPublicKeyInfo.data();
  const UniqueEvpPkey key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(subjectPublicKeyInfo.size())));
  if (!key) return false;
  const core::impl::UniqueMdCtx context(EVP_MD_CTX_new());
  // Both calls are compared with 1 because OpenSSL may also return a negative value for an error,
  // which would count as true in a plain test.
  return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// Drops the private part by a round trip through the DER public key encoding. With a null pointer
// i2d_PUBKEY allocates the buffer itself, and since parsing moves only the cursor, the original
// pointer is still there to free.
UniqueEvpPkey publicHalf(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key, &der);
  const unsigned char* cursor = der;
  UniqueEvpPkey half(d2i_PUBKEY(nullptr, &cursor, length));
  OPENSSL_free(der);
  return half;
}

TEST(InternetIdentity, TheFixedKeyGivesItsRecordAndTheFingerprintPeersPin) {
  const auto key = test::fixtureKey();
  const Json vector = test::fixtureVector();
  const InternetIdentity identity(test::identityOf(key.get()), "player-device");

  // An uncompressed P-256 key in DER takes 26 bytes of header plus a 65-byte point (one format
  // byte and two 32-byte coordinates), which makes 91.
  EXPECT_EQ(identity.publicKey().size(), 91U);
  EXPECT_EQ(test::hex(identity.publicKey()), vector["public_key"].get<std::string>());
  EXPECT_EQ(identity.fingerprint(), vector["fingerprint"].get<std::string>());
  EXPECT_EQ(identity.fingerprint(), core::ZYLDeviceIdentity::publicKeyFingerprint(key.get()));

  const zyl::test::backend::DeviceKey registered(key.get());
  // The whole object is compared, so an extra or missing field fails as well as a wrong value.
  EXPECT_EQ(identity.engineIdentity(), (Json{{"native_id", "player-device"},
                                             {"fingerprint", registered.fingerprint()},
                                             {"public_key", registered.public_key()}}));
  EXPECT_EQ(identity.engineIdentity()["public_key"], platform::base64Encode(identity.publicKey()));
}

TEST(InternetIdentity, ItsSignaturesVerifyOverItsPublicKey) {
  const auto key = test::fixtureKey();
  const Json vector = test::fixtureVector();
  const InternetIdentity identity(test::identityOf(key.get()), "player-device");
  const Bytes message = bytesOf(vector["message"].get<std::string>());

  // A signature made elsewhere with the same key checks against the record.
  EXPECT_TRUE(verifies(identity.publicKey(), message, test::unhex(vector["signature"].get<std::string>())));

  // ECDSA signatures normally differ from one run to the next, so the result is verified instead
  // of being compared with the vector's signature.
  const Bytes signature = identity.sign(message);
  EXPECT_TRUE(verifies(identity.publicKey(), message, signature));
  // Shows that the verifier does reject, without which the positive checks would prove little.
  EXPECT_FALSE(verifies(identity.publicKey(), bytesOf("another challenge"), signature));
  const auto registered = identity.engineIdentity()["public_key"].get<std::string>();
  EXPECT_TRUE(zyl::test::backend::verify_signature(registered, message, platform::base64Encode(signature)));
  EXPECT_TRUE(verifies(identity.publicKey(), {}, identity.sign({}))) << "an empty message is signed too";
}

TEST(InternetIdentity, CopiesKeepTheKeyAfterTheKeychainIdentityIsGone) {
  std::optional<InternetIdentity> copy;
  {
    // The fixture key handle is a temporary that dies at the end of this statement, and the
    // original identity dies with the block, so the copy must keep the key alive by itself.
    const InternetIdentity original(test::identityOf(test::fixtureKey().get()), "player-device");
    copy = original;
  }
  const Bytes message = bytesOf("challenge");
  EXPECT_TRUE(verifies(copy->publicKey(), message, copy->sign(message)));
}

TEST(InternetIdentity, SigningThatFailsIsAnAuthenticationFailure) {
  // A public key where the private one belongs matches the certificate, but cannot sign.
  const auto key = test::fixtureKey();
  const auto half = publicHalf(key.get());
  ASSERT_TRUE(half);
  // The first argument supplies the identity's key and the second the key behind its certificate.
  // Their public parts agree, so construction succeeds and the failure comes only from sign().
  const InternetIdentity identity(test::identityOf(half.get(), key.get()), "player-device");
  try {
    identity.sign(bytesOf("challenge"));
    FAIL() << "a key without its private half signed";
  } catch (const InternetError& error) {
    EXPECT_EQ(error, InternetError::authentication());
  }
  // Peeking leaves the queue as it is. The queue belongs to the thread, so a leftover entry could
  // be mistaken for the cause of a later, unrelated failure.
  EXPECT_EQ(ERR_peek_error(), 0UL) << "the failure leaves nothing on OpenSSL's queue for the next caller";
}

// What building an identity from a case gives: "" when it is built, else
// the code of what it threw.
std::string outcome(const std::function<InternetIdentity()>& build) {
  // Other exception types pass through and fail the test, so an unexpected error cannot look like
  // a refusal.
  try {
    build();
    return "";
  } catch (const InternetError& error) {
    return std::string(error.code());
  } catch (const platform::KeychainError& error) {
    return "keychain " + std::to_string(error.status());
  }
}

UniqueEvpPkey generated(const char* type, const char* curve) {
  // EVP_PKEY_Q_keygen is variadic and reads the RSA size as a size_t, so a plain int literal would
  // have the wrong type. The curve is ignored for RSA, hence the null passed for it.
  UniqueEvpPkey key(std::string_view(type) == "RSA" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t{2048})
                                                    : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

TEST(InternetIdentity, RefusesWhatIsNotOneP256DeviceWithAShortNativeID) {
  const auto fixture = test::fixtureKey();
  const auto refusedKey = [](const char* type, const char* curve) {
    // Captures by value, because the parameters are gone by the time the table loop calls the
    // builder.
    return [=] {
      const auto key = generated(type, curve);
      return InternetIdentity(test::identityOf(key.get()), "device");
    };
  };
  const auto named = [&](std::string nativeID) {
    // The fixture is held by reference and outlives the loop; the name is copied because it is a
    // parameter of the outer lambda.
    return [&fixture, nativeID] { return InternetIdentity(test::identityOf(fixture.get()), nativeID); };
  };
  std::string twoByteLetters;
  // Each letter is two bytes in UTF-8, so 81 of them make 162 bytes while staying far below 160
  // characters: the limit counts bytes. Cutting the first two bytes removes one whole letter and
  // leaves exactly 160.
  for (int count = 0; count < 81; ++count) twoByteLetters += "\xC3\xA9";  // é
  zyl::test::TempFolder folder;
  const platform::Keychain keychain(folder.path() / "keychain");
  const std::string notFound = "keychain " + std::to_string(platform::kKeychainItemNotFound);

  const struct {
    const char* name;
    std::function<InternetIdentity()> build;
    std::string expected;
  } cases[] = {
      {"RSA-2048", refusedKey("RSA", nullptr), "authentication"},
      {"P-384", refusedKey("EC", "P-384"), "authentication"},
      {"secp256k1, also 256 bits", refusedKey("EC", "secp256k1"), "authentication"},
      {"key of another identity",
       [&] {
         // A valid P-256 key paired with the fixture's certificate, so only the mismatch between
         // them can cause the refusal.
         const auto other = generated("EC", "P-256");
         return InternetIdentity(test::identityOf(other.get(), fixture.get()), "device");
       },
       "authentication"},
      {"empty native id", named(""), "authentication"},
      {"160 ASCII bytes", named(std::string(160, 'a')), ""},
      {"161 ASCII bytes", named(std::string(161, 'a')), "authentication"},
      {"81 two-byte letters (162 bytes)", named(twoByteLetters), "authentication"},
      {"80 two-byte letters (160 bytes)", named(twoByteLetters.substr(2)), ""},
      {"native id not UTF-8", named("device\xFF"), "authentication"},
      {"keychain identity without its certificate",
       [&] {
         // Starts from a complete identity and drops one part, so the result can be blamed on that
         // part alone.
         auto identity = core::ZYLDeviceIdentity::internetRegistrationIdentity("test.internet", keychain);
         identity.certificate.reset();
         return InternetIdentity(identity, "device");
       },
       notFound},
      {"keychain identity without its key",
       [&] {
         auto identity = core::ZYLDeviceIdentity::internetRegistrationIdentity("test.internet", keychain);
         identity.privateKey.reset();
         return InternetIdentity(identity, "device");
       },
       notFound},
  };
  // An expected empty string means the identity was built, so the accepted boundary cases run
  // through the same loop as the refusals.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.build), c.expected) << c.name;
}

TEST(InternetIdentity, ACertificateWithACompressedPointGivesTheSameRecord) {
  const auto key = test::fixtureKey();
  // Works on a duplicate so that the point format set next does not touch the key used for
  // signing.
  const UniqueEvpPkey compressed(EVP_PKEY_dup(key.get()));
  ASSERT_EQ(EVP_PKEY_set_utf8_string_param(compressed.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                           "compressed"),
            1);
  auto identity = test::identityOf(key.get(), compressed.get());
  unsigned char* der = nullptr;
  // A compressed point takes 33 bytes instead of 65, so the encoding is 26 + 33 = 59 bytes.
  // Without this check the test could pass on an ordinary certificate and show nothing.
  ASSERT_EQ(i2d_PUBKEY(X509_get0_pubkey(identity.certificate.get()), &der), 59) << "the certificate is compressed";
  OPENSSL_free(der);

  const InternetIdentity built(identity, "device");
  // The record comes out in the uncompressed form whatever the certificate holds, so one key keeps
  // one public record.
  EXPECT_EQ(test::hex(built.publicKey()), test::fixtureVector()["public_key"].get<std::string>());
}

}  // namespace
}  // namespace zyl::player
