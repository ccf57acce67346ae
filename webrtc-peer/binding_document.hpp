#pragma once
// The native permission binding a session is handed, and the bootstrap
// messages both peers exchange under it. Pure functions; any thread.
//
// Refusals are std::invalid_argument carrying one upper-case code; a member
// that is missing or of the wrong JSON type where no code is named is the
// JSON library's own error, malformed text platform::JsonError.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"
#include "webrtc-peer/media_fence.hpp"

namespace zyl::internet::webrtc {

// Compact, members in ascending byte order, raw UTF-8; invalid UTF-8 throws.
std::string canonical_text(const platform::Json& value);

// 64 lower-case hex digits of the SHA-256 of the canonical text.
std::string binding_digest(const platform::Json& binding);

// What a session keeps of an accepted binding.
struct Binding {
  Identity identity;
  Media media;  // granted, never above the configured record
  std::string digest;
  bool input_scope = false;
};

// Checks a binding text against this session's configuration document and
// the DTLS fingerprints of its current descriptions, in this order: exactly
// {"binding", "binding_digest"} ("RTC_SCHEMA"); transport and lifetime; the
// RTC identity ("RTC_STACK" when its stack or the transport engine is not
// "libwebrtc"); the media record; transport epoch and fingerprints
// ("RTC_DTLS_BINDING"); the issuer rules; session ids of 32 lower-case hex
// digits and the digest ("RTC_NATIVE_BINDING"); granted media above the
// configured media ("RTC_MEDIA_ESCALATION").
Binding read_binding(const platform::Json& configuration, std::string_view text, std::string_view local_fingerprint,
                     std::string_view remote_fingerprint, bool is_host);

inline constexpr std::size_t kBootstrapMessageLimit = 512;

// A message to send: `message` with "binding_digest" set to `digest`, as
// canonical text of at most 512 bytes (else "RTC_BOOTSTRAP_BLOCKED").
std::string bootstrap_text(platform::Json message, const std::string& digest);

// A received "pause_media" or "recovery_ready": exactly "op",
// "binding_digest" and "media_epoch" ("RTC_SCHEMA"); any other op: exactly
// the seven members of a boundary message ("RTC_SCHEMA"). Answers the
// epoch, 1..2 ("RTC_RANGE"), read before the member set is checked.
std::uint32_t bootstrap_epoch(const platform::Json& message);

// The boundary record of a "media_boundary" or "media_boundary_ack":
// payload types 0..127 ("RTC_RANGE"), timestamps 0..4,294,967,295
// ("RTC_RTP_TIMESTAMP").
MediaFence::Boundary read_boundary(const platform::Json& message);

// The message that announces or acknowledges `boundary` (without digest).
platform::Json boundary_json(const char* op, const MediaFence::Boundary& boundary);

}  // namespace zyl::internet::webrtc
