/*
 * Writes and checks the 21-byte key announcement, and wipes the key from memory whenever an
 * instance ends.
 */
#include "stream-core/protocol/key_announcement.hpp"

#include <openssl/crypto.h>

#include <algorithm>

namespace zyl::core {

// OPENSSL_cleanse is used because a plain memset just before destruction may be optimised away.
ZYLKeyAnnouncement::~ZYLKeyAnnouncement() { OPENSSL_cleanse(key.data(), key.size()); }

Bytes ZYLKeyAnnouncement::encode(bool sealed, const Key& key) {
  Bytes out;
  out.reserve(wireSize);
  appendMagic(out, "ZKEY");
  appendU8(out, sealed ? 1 : 0);
  appendBytes(out, key);
  return out;
}

std::optional<ZYLKeyAnnouncement> ZYLKeyAnnouncement::parse(ByteView bytes, bool sealingRequired) {
  if (bytes.size() != wireSize || !hasMagic(bytes, "ZKEY")) return std::nullopt;
  const std::uint8_t flag = bytes[4];
  if (flag > 1 || (sealingRequired && flag == 0)) return std::nullopt;
  ZYLKeyAnnouncement announcement;
  announcement.sealed = flag == 1;
  // The length test above leaves exactly 21 - 5 = 16 bytes, which fill the key array without
  // overrun.
  std::copy(bytes.begin() + 5, bytes.end(), announcement.key.begin());
  return announcement;
}

}  // namespace zyl::core
