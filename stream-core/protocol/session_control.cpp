/*
 * Writes and reads the 16-byte user exit: magic, version, kind, code, a zero byte, then the token
 * from byte 8. The writer and the reader must agree on each position, and both refuse the token 0.
 */
#include "stream-core/protocol/session_control.hpp"

#include "stream-core/protocol/core_contract.hpp"

namespace zyl::core {
namespace {

constexpr std::uint8_t kUserExitKind = 1;
constexpr std::uint8_t kUserExitCode = 1;

}  // namespace

Bytes ZYLSessionControl::userExit(std::uint64_t sessionToken) {
  if (sessionToken == 0) throw ZYLProtocolError::invalidValue();
  Bytes out;
  out.reserve(wireSize);
  appendMagic(out, "ZCTL");
  appendU8(out, ZYLCoreContract::native_packet);
  appendU8(out, kUserExitKind);
  appendU8(out, kUserExitCode);
  appendU8(out, 0);
  appendU64(out, sessionToken);
  return out;
}

bool ZYLSessionControl::isUserExit(ByteView bytes, std::uint64_t expectedToken) {
  // An empty optional is unequal to any number, so a malformed message gives false.
  return expectedToken != 0 && userExitToken(bytes) == expectedToken;
}

std::optional<std::uint64_t> ZYLSessionControl::userExitToken(ByteView bytes) {
  // The length test comes first because the fixed indexes below and the token read rely on it.
  if (bytes.size() != wireSize || !hasMagic(bytes, "ZCTL")) return std::nullopt;
  if (bytes[4] != ZYLCoreContract::native_packet || bytes[5] != kUserExitKind || bytes[6] != kUserExitCode || bytes[7] != 0) {
    return std::nullopt;
  }
  const std::uint64_t token = u64(bytes, 8);
  if (token == 0) return std::nullopt;
  return token;
}

}  // namespace zyl::core
