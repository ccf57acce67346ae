#include "stream-host/secure-control/host_certificate.hpp"

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/x509.hpp"
#include "stream-host/secure-control/der.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host::ZYLHostCertificate {
namespace {

using platform::Bytes;
using platform::ByteView;

namespace X509Writer = core::ZYLX509;

constexpr std::uint8_t kBitString = 0x03;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kExtensionsTag = 0xA3;

const Bytes kVersion3{0xA0, 0x03, 0x02, 0x01, 0x02};
const Bytes kBasicConstraints{0x06, 0x03, 0x55, 0x1D, 0x13};
const Bytes kKeyUsage{0x06, 0x03, 0x55, 0x1D, 0x0F};
const Bytes kExtendedKeyUsage{0x06, 0x03, 0x55, 0x1D, 0x25};
const Bytes kServerAuth{0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};
const Bytes kClientAuth{0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02};
const Bytes kCritical{0x01, 0x01, 0xFF};
const Bytes kEmptySequence{0x30, 0x00};
const Bytes kDigitalSignatureOnly{0x03, 0x02, 0x07, 0x80};

Bytes name() {
  return DER::sequence({DER::item(kSet, DER::sequence({X509Writer::commonName(), DER::utf8(kName)}))});
}

Bytes extensions() {
  const auto basic = DER::sequence({kBasicConstraints, DER::item(kOctetString, kEmptySequence)});
  const auto usage = DER::sequence({kKeyUsage, kCritical, DER::item(kOctetString, kDigitalSignatureOnly)});
  const auto extended =
      DER::sequence({kExtendedKeyUsage, DER::item(kOctetString, DER::sequence({kServerAuth, kClientAuth}))});
  return DER::item(kExtensionsTag, DER::sequence({basic, usage, extended}));
}

Bytes bitString(ByteView content) {
  Bytes body{0x00};
  body.insert(body.end(), content.begin(), content.end());
  return DER::item(kBitString, body);
}

Bytes signature(EVP_PKEY* privateKey, ByteView toBeSigned) {
  try {
    return X509Writer::sign(privateKey, toBeSigned);
  } catch (const core::ZYLSecurityError&) {
    throw ZYLSecureControlError::unavailable("Gagal menandatangani identitas TLS");
  }
}

}  // namespace

Bytes build(EVP_PKEY* privateKey, ByteView publicPoint, std::span<const std::uint8_t, kSerialBytes> serial,
            std::chrono::system_clock::time_point now) {
  const auto algorithm = DER::sequence({X509Writer::ecdsaWithSHA256()});
  const auto issuer = name();
  const auto validity = DER::sequence({DER::utc(now - kBackdating), DER::utc(now + kLifetime)});
  const auto toBeSigned =
      DER::sequence({kVersion3, DER::integer(serial), algorithm, issuer, validity, issuer,
                     X509Writer::subjectPublicKeyInfo(publicPoint), extensions()});
  return DER::sequence({toBeSigned, algorithm, bitString(signature(privateKey, toBeSigned))});
}

}  // namespace zyl::host::ZYLHostCertificate
