/*
 * Turns binding and bootstrap JSON into checked records and back. read_binding parses the text,
 * holds it against the session's configuration and DTLS fingerprints, and returns a result only if
 * every check passes. The digest it computes over the canonical text is what outgoing bootstrap
 * messages carry. Incoming messages have their epoch and member set checked by bootstrap_epoch,
 * and their payload types and timestamps by read_boundary. No state is kept between calls.
 */
#include "webrtc-peer/binding_document.hpp"

#include <array>
#include <limits>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "smart-bridge/rtc/binding_checks.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

// Upper-case digits fail as well: "AB" and "ab" would otherwise be two spellings of one id.
bool session_id(const Json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32) {
    throw std::runtime_error("RTC_DIGEST");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (unsigned int n = 0; n < length; ++n) {
    text += kHex[digest[n] >> 4];
    text += kHex[digest[n] & 0x0F];
  }
  return text;
}

// Accepts whole numbers from 0 to 4,294,967,295; 4,294,967,296, -1 and 1.0 are refused. The JSON
// library stores signed and unsigned integers apart, and a non-negative value may be held as
// either, hence the two branches.
std::uint32_t timestamp(const Json& message, const char* name) {
  const auto& value = message.at(name);
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  // is_number_integer() is also true for unsigned values, so those are excluded here; one that was
  // too large above must not be read as signed.
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
      value.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
  }
  refuse("RTC_RTP_TIMESTAMP");
}

}  // namespace

std::string canonical_text(const Json& value) { return platform::writeJsonSorted(value); }

// Hashing the sorted compact form makes the digest independent of the member order and spacing of
// the text that was received.
std::string binding_digest(const Json& binding) { return sha256_hex(canonical_text(binding)); }

Binding read_binding(const Json& configuration, std::string_view text, std::string_view local_fingerprint,
                     std::string_view remote_fingerprint, bool is_host) {
  const auto document = platform::parseJson(text);
  fields(document, {"binding", "binding_digest"});
  const auto& binding = document.at("binding");
  continuous_session(binding);
  Binding result;
  result.identity = Identity::parse(binding.at("rtc"));
  if (result.identity.stack != "libwebrtc" || binding.at("transport_engine") != result.identity.stack) {
    refuse("RTC_STACK");
  }
  result.media = Media::parse(binding.at("media"));
  // The epoch ties the binding to this transport and the fingerprints tie it to these two DTLS
  // ends; either mismatch gives the same code.
  if (number(configuration, "transport_epoch", 1, std::numeric_limits<std::int32_t>::max()) !=
          result.identity.transport_epoch ||
      !result.identity.matches(local_fingerprint, remote_fingerprint, is_host)) {
    refuse("RTC_DTLS_BINDING");
  }
  issuer_binding(configuration, binding);
  for (const char* name : {"native_session_id", "native_authorization_generation", "source_generation"}) {
    if (!session_id(binding.at(name))) refuse("RTC_NATIVE_BINDING");
  }
  // The digest is recomputed from the parsed binding, and the announced one is only compared with
  // it, so the result never carries an unchecked digest.
  result.digest = binding_digest(binding);
  const auto& announced = document.at("binding_digest");
  if (!announced.is_string() || announced.get_ref<const std::string&>() != result.digest) refuse("RTC_NATIVE_BINDING");
  const auto configured = Media::parse(configuration.at("media"));
  // A grant may lower the configured media but not raise it. With 60 fps configured, 30 or 60
  // passes and 61 is refused, even if the other values are smaller.
  if (result.media.width > configured.width || result.media.height > configured.height ||
      result.media.fps > configured.fps || result.media.bitrate_mbps > configured.bitrate_mbps) {
    refuse("RTC_MEDIA_ESCALATION");
  }
  result.input_scope = input_scope(binding.at("scopes"), windows_sign_in(configuration));
  return result;
}

std::string bootstrap_text(Json message, const std::string& digest) {
  // The message is taken by value, so the caller's copy stays unchanged; a digest it already has
  // is overwritten.
  message["binding_digest"] = digest;
  auto text = canonical_text(message);
  if (text.size() > kBootstrapMessageLimit) refuse("RTC_BOOTSTRAP_BLOCKED");
  return text;
}

std::uint32_t bootstrap_epoch(const Json& message) {
  // Read before the op, so an epoch of 3 is a range error whatever else the message holds.
  const auto epoch = static_cast<std::uint32_t>(number(message, "media_epoch", 1, 2));
  const auto& op = message.at("op").get_ref<const std::string&>();
  if (op == "pause_media" || op == "recovery_ready") {
    fields(message, {"op", "binding_digest", "media_epoch"});
  } else {
    // An unknown op also lands here and can pass with these seven members; Peer::boundary_message
    // refuses it by name.
    fields(message, {"op", "binding_digest", "media_epoch", "video_payload", "video_timestamp", "audio_payload",
                     "audio_timestamp"});
  }
  return epoch;
}

// Reads only the boundary's own members. The exact member set is bootstrap_epoch's check, so call
// that first.
MediaFence::Boundary read_boundary(const Json& message) {
  MediaFence::Boundary boundary;
  boundary.media_epoch = static_cast<std::uint32_t>(number(message, "media_epoch", 1, 2));
  boundary.video_payload = number(message, "video_payload", 0, 127);
  boundary.audio_payload = number(message, "audio_payload", 0, 127);
  boundary.video_timestamp = timestamp(message, "video_timestamp");
  boundary.audio_timestamp = timestamp(message, "audio_timestamp");
  return boundary;
}

// Leaves out the digest, which bootstrap_text adds to complete the seven members a receiver
// requires.
Json boundary_json(const char* op, const MediaFence::Boundary& boundary) {
  return {{"op", op},
          {"media_epoch", boundary.media_epoch},
          {"video_payload", boundary.video_payload},
          {"video_timestamp", boundary.video_timestamp},
          {"audio_payload", boundary.audio_payload},
          {"audio_timestamp", boundary.audio_timestamp}};
}

}  // namespace zyl::internet::webrtc
