#pragma once
// The extension channel between a player and the host: request/reply frames
// of a 24-byte header and a JSON object, over the host's input TLS port or
// the extension byte stream of a smart session. This is the codec shared by
// both ends: the header, the payload, decimal texts inside payloads, the
// check of a channel's first (binding) document and the check of the host's
// extension offer, which tells a player whether and where it may open the
// channel.
//
// Header, all integers big-endian: "ZEQ1", version 2 (u16), kind (u16), size
// (u32), flags (u32), sequence (u64). Kinds: 1 control request, 2 its reply,
// 3 input request, 4 its reply, 8 allowed an empty payload (no use defined).
//
// Stateless; any thread. Failures are smart::DesktopWire::Failure: invalid
// for malformed input, unsupported for a well-formed other version,
// product, role or limit. Errors of the JSON reader and writer pass
// through unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/keychain.hpp"

namespace zyl::host::ExtensionWire {

// The host's input TLS port.
inline constexpr std::uint16_t port = 48302;
// The largest payload, and the largest encoded document.
inline constexpr std::size_t maximumPayload = 65'536;

inline constexpr std::uint16_t kControlRequest = 1;
inline constexpr std::uint16_t kControlReply = 2;
inline constexpr std::uint16_t kInputRequest = 3;
inline constexpr std::uint16_t kInputReply = 4;
inline constexpr std::uint16_t kEmpty = 8;

struct Header {
  static constexpr std::size_t kSize = 24;

  std::uint16_t kind = 0;
  std::uint32_t size = 0;  // of the payload that follows
  std::uint32_t flags = 0;
  std::uint64_t sequence = 0;

  // The 24 bytes; invalid unless kind is 1, 2, 3, 4 or 8, size at most
  // 65,536 and 0 only for kind 8, sequence at least 1 and flags 0.
  std::array<std::uint8_t, kSize> encoded() const;
  // Exactly 24 bytes with the magic (else invalid) and version 2 (else
  // unsupported), then the checks of encoded().
  static Header decode(platform::ByteView bytes);

  friend bool operator==(const Header&, const Header&) = default;
};

// A payload: compact JSON with sorted keys, at most 65,536 bytes (invalid).
std::string encode(const platform::Json& document);
// A payload's object: 1 to 65,536 bytes (invalid) of JSON; a top-level
// array is invalid, a bare scalar the reader's error.
platform::Json object(std::string_view payload);
// An unsigned 64-bit number carried as decimal text: a JSON string of 1 to
// 20 bytes in canonical form (no sign, no leading zero, no space); else
// invalid.
std::uint64_t decimal(const platform::Json& document, std::string_view key);

// The binding document of a channel's first frame: exactly "product"
// ("ZYLStreamDesktop"), "capabilityVersion" (2), "receiverId",
// "sessionId", "authorizationGeneration" (DesktopWire identifiers),
// "channel" ("control") and "producer" ("user"). A fixed member of another
// well-formed value is unsupported.
void binding(const platform::Json& document);

// What the host offers in the "extensions" member of its connection snapshot.
struct Offer {
  std::uint16_t port = 0;    // 0 when no input is offered
  std::uint16_t scopes = 0;  // the input scope bit (4) or 0
  bool gamepadAvailable = false;

  friend bool operator==(const Offer&, const Offer&) = default;
};
// Checks an offer: the host's version header, the exact members (with an
// optional boolean "captureStats"), status "ok", capability version 2, a
// port given exactly when the input scope is, gamepads only with input,
// and the limits of 65,536-byte frames on the normal desktop.
Offer extensions(const platform::Json& offer);

}  // namespace zyl::host::ExtensionWire
