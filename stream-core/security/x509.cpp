/*
 * Writes DER from the inside out: the helpers return complete encoded elements as byte vectors,
 * and an outer element copies the inner ones in, so its length is known before its header is
 * written. selfSignedCertificate() ties them together: it takes the public point from the key,
 * assembles the part to be signed, signs exactly those bytes and wraps both with the algorithm.
 * Failures leave as exceptions, so a partial encoding is not returned. The only lasting data are
 * constant byte arrays.
 */
#include "stream-core/security/x509.hpp"

#include <ctime>
#include <cstdio>

#include <openssl/err.h>

#include "platform/secure_random.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/impl/ec_point.hpp"
#include "stream-core/security/impl/openssl_handles.hpp"
#include "stream-core/security/openssl_error.hpp"

namespace zyl::core::ZYLX509 {
namespace {

constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kBitString = 0x03;
constexpr std::uint8_t kUtf8String = 0x0C;
constexpr std::uint8_t kGeneralizedTime = 0x18;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kSerialBytes = 16;

void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// A BIT STRING without unused bits.
Bytes bitString(ByteView content) {
  Bytes body;
  body.reserve(content.size() + 1);
  // Counts the unused bits of the last byte. It is part of the content, so a 65-byte point gives a
  // length of 66: 03 42 00 04 and so on.
  body.push_back(0x00);
  append(body, content);
  return tagged(kBitString, body);
}

Bytes name(std::string_view text) {
  // The nesting is sequence, set, then a sequence of identifier and text. For "ab" the innermost
  // one is 30 09, five identifier bytes, 0C 02 61 62.
  const auto attribute = sequence({commonName(), tagged(kUtf8String, platform::asBytes(text))});
  return sequence({tagged(kSet, attribute)});
}

Bytes serialNumber() {
  std::uint8_t serial[kSerialBytes];
  if (const auto status = platform::fillRandom(serial); status != 0) throw ZYLSecurityError::keychain(status);
  // Keeps the value below the sign bit, so integer() adds no padding byte and the content stays
  // within 16 bytes.
  serial[0] &= 0x7F;
  bool allZero = true;
  for (auto byte : serial) allZero = allZero && byte == 0;
  // Zero is not a positive serial, so this case becomes 1.
  if (allZero) serial[kSerialBytes - 1] = 1;
  return integer(serial);
}

[[noreturn]] void throwSigningFailure() {
  // A placeholder, thrown only when takeQueued() returns true.
  OpenSSLError error(0, {});
  if (OpenSSLError::takeQueued(error)) throw error;
  throw ZYLSecurityError::identityGeneration();
}

}  // namespace

const Bytes& ecdsaWithSHA256() {
  static const Bytes value{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};
  return value;
}

const Bytes& ecPublicKey() {
  static const Bytes value{0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
  return value;
}

const Bytes& prime256v1() {
  static const Bytes value{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
  return value;
}

const Bytes& commonName() {
  static const Bytes value{0x06, 0x03, 0x55, 0x04, 0x03};
  return value;
}

Bytes length(std::size_t count) {
  if (count < 0x80) return {static_cast<std::uint8_t>(count)};
  Bytes digits;
  // Prepending the low byte first yields big-endian order: 300 gives 2C, then 01 2C, and with the
  // count in front 82 01 2C.
  for (auto rest = count; rest > 0; rest >>= 8) digits.insert(digits.begin(), static_cast<std::uint8_t>(rest & 0xFF));
  digits.insert(digits.begin(), static_cast<std::uint8_t>(0x80 + digits.size()));
  return digits;
}

Bytes tagged(std::uint8_t tag, ByteView content) {
  Bytes out{tag};
  append(out, length(content.size()));
  append(out, content);
  return out;
}

Bytes sequence(std::initializer_list<ByteView> elements) {
  Bytes content;
  // The bytes are copied here, so the views need to live only for the call; temporaries in the
  // braces do.
  for (const auto& element : elements) append(content, element);
  return tagged(kSequence, content);
}

Bytes integer(ByteView magnitude) {
  std::size_t first = 0;
  while (first < magnitude.size() && magnitude[first] == 0x00) ++first;
  Bytes content;
  // DER integers are signed, so a leading byte of 0x80 or more needs a zero in front: 80 becomes
  // 02 02 00 80. Empty or all-zero input becomes 02 01 00.
  if (first == magnitude.size() || magnitude[first] >= 0x80) content.push_back(0x00);
  content.insert(content.end(), magnitude.begin() + static_cast<std::ptrdiff_t>(first), magnitude.end());
  return tagged(kInteger, content);
}

Bytes generalizedTime(std::chrono::system_clock::time_point time) {
  // Rounds towards the past before 1970 too: -0.5 s becomes -1, not 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  const auto whole = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (!::gmtime_r(&whole, &utc)) throw ZYLSecurityError::identityGeneration();
  char text[32];
  const int written = std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", utc.tm_year + 1900,
                                    utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  // Fourteen digits and the Z. Year 10000 would give 16 characters and is refused.
  if (written != 15) throw ZYLSecurityError::identityGeneration();
  return tagged(kGeneralizedTime, platform::asBytes(std::string_view(text, 15)));
}

Bytes sign(EVP_PKEY* privateKey, ByteView message) {
  // Drops errors left on this thread by earlier calls, so that throwSigningFailure() reports one
  // from this signature.
  ERR_clear_error();
  impl::UniqueMdCtx context(EVP_MD_CTX_new());
  if (!context) throwSigningFailure();
  if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, privateKey) != 1) throwSigningFailure();
  std::size_t size = 0;
  // With a null buffer this only asks for the maximum size. The second call stores the actual
  // length, which varies between ECDSA signatures, hence the resize afterwards.
  if (EVP_DigestSign(context.get(), nullptr, &size, message.data(), message.size()) != 1) throwSigningFailure();
  Bytes signature(size);
  if (EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1)
    throwSigningFailure();
  signature.resize(size);
  return signature;
}

Bytes subjectPublicKeyInfo(ByteView x963PublicKey) {
  return sequence({sequence({ecPublicKey(), prime256v1()}), bitString(x963PublicKey)});
}

Bytes selfSignedCertificate(EVP_PKEY* privateKey, std::string_view commonNameText) {
  const auto point = impl::uncompressedP256Point(privateKey);
  if (point.empty()) throw ZYLSecurityError::identityGeneration();
  const auto serial = serialNumber();
  const auto algorithm = sequence({ecdsaWithSHA256()});
  const auto subject = name(commonNameText);
  const auto now = std::chrono::system_clock::now();
  // Both ends come from one clock reading, so the span is exactly 630,720,300 s.
  const auto validity = sequence({generalizedTime(now - kBackdating), generalizedTime(now + kLifetime)});
  static const Bytes version{0xA0, 0x03, 0x02, 0x01, 0x02};
  // X.509 fixes this order. The subject appears twice because the first is the issuer, and the
  // algorithm must equal the one outside the signed part.
  const auto toBeSigned =
      sequence({version, serial, algorithm, subject, validity, subject, subjectPublicKeyInfo(point)});
  // The signature covers the tag and length as well, so these same bytes must go into the
  // certificate unchanged.
  const auto signature = sign(privateKey, toBeSigned);
  return sequence({toBeSigned, algorithm, bitString(signature)});
}

}  // namespace zyl::core::ZYLX509
