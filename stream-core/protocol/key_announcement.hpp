#pragma once
// The media key announcement ("ZKEY"): the first 21 bytes the host sends on
// a stream's control connection, saying whether datagrams are sealed and
// carrying the session's AES-128 key (always present: it also seals
// feedback). A plain value; pure functions callable from any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::core {

// Bytes that sealing adds to a datagram: the 16-byte "ZECP" header and the
// 16-byte AES-GCM tag. The packetizer counts exactly these.
inline constexpr std::size_t kSealingOverhead = 32;

struct ZYLKeyAnnouncement {
  static constexpr std::size_t wireSize = 21;
  static constexpr std::size_t keySize = 16;
  using Key = std::array<std::uint8_t, keySize>;

  bool sealed = false;
  Key key{};

  ZYLKeyAnnouncement() = default;
  ZYLKeyAnnouncement(const ZYLKeyAnnouncement&) = default;
  ZYLKeyAnnouncement& operator=(const ZYLKeyAnnouncement&) = default;
  ~ZYLKeyAnnouncement();  // wipes the key

  static Bytes encode(bool sealed, const Key& key);

  // The player's check: nothing for a wrong length or magic, a flag above 1,
  // or clear media when the player requires sealing.
  static std::optional<ZYLKeyAnnouncement> parse(ByteView bytes, bool sealingRequired);

  friend bool operator==(const ZYLKeyAnnouncement&, const ZYLKeyAnnouncement&) = default;
};

}  // namespace zyl::core
