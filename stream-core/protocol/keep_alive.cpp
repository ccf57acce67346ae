/*
 * Builds and reads the fixed 16-byte keep-alive: magic, packet version byte, three zero bytes,
 * then the session token at offset 8. A token of 0 is refused in both directions.
 */
#include "stream-core/protocol/keep_alive.hpp"

#include "stream-core/protocol/core_contract.hpp"

namespace zyl::core {

ZYLKeepAlive::ZYLKeepAlive(std::uint64_t sessionToken) : sessionToken_(sessionToken) {
  if (sessionToken == 0) throw ZYLProtocolError::invalidValue();
}

Bytes ZYLKeepAlive::encoded() const {
  Bytes out;
  out.reserve(wireSize);
  appendMagic(out, "ZKA2");
  appendU8(out, ZYLCoreContract::native_packet);
  appendU8(out, 0);
  appendU8(out, 0);
  appendU8(out, 0);
  appendU64(out, sessionToken_);
  return out;
}

std::optional<ZYLKeepAlive> ZYLKeepAlive::parse(ByteView bytes) {
  if (bytes.size() != wireSize || !hasMagic(bytes, "ZKA2")) return std::nullopt;
  if (bytes[4] != ZYLCoreContract::native_packet || bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 0) return std::nullopt;
  const std::uint64_t token = u64(bytes, 8);
  // Tested before construction because the constructor throws for 0, while parse must return
  // nothing instead.
  if (token == 0) return std::nullopt;
  return ZYLKeepAlive(token);
}

}  // namespace zyl::core
