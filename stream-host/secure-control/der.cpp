#include "stream-host/secure-control/der.hpp"

#include "stream-core/security/x509.hpp"

namespace zyl::host::DER {
namespace {

namespace X509Writer = core::ZYLX509;

constexpr std::uint8_t kUtf8String = 0x0C;
constexpr std::uint8_t kUTCTime = 0x17;
// 2050-01-01T00:00:00Z, where two-digit years run out.
constexpr std::chrono::sys_seconds kFirstGeneralizedTime{std::chrono::seconds(2'524'608'000)};

}  // namespace

Bytes length(std::size_t count) { return X509Writer::length(count); }

Bytes item(std::uint8_t tag, ByteView content) { return X509Writer::tagged(tag, content); }

Bytes sequence(std::initializer_list<ByteView> items) { return X509Writer::sequence(items); }

Bytes utf8(std::string_view text) { return item(kUtf8String, platform::asBytes(text)); }

Bytes integer(ByteView magnitude) { return X509Writer::integer(magnitude); }

Bytes utc(std::chrono::system_clock::time_point time) {
  auto generalized = X509Writer::generalizedTime(time);  // 18 0F YYYYMMDDHHMMSSZ
  if (time >= kFirstGeneralizedTime) return generalized;
  // The same digits without the century.
  return item(kUTCTime, ByteView(generalized).subspan(4));
}

}  // namespace zyl::host::DER
