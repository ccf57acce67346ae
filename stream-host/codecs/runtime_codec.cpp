/*
 * Maps the codec, operation and support enums to their numbers, texts, mask bits and C
 * counterparts, and back. The JSON readers go through the same lookup functions that other code
 * calls, so there is one place that decides which values exist. Lookups answer an unknown value
 * with an empty optional, and the JSON readers turn that into a JsonError before touching their
 * output.
 */
#include "stream-host/codecs/runtime_codec.hpp"

#include <limits>

#include "smart-bridge/media/media_rules.hpp"
#include "stream-host/profile/strict_json.hpp"

namespace zyl::host {

std::optional<RuntimeVideoCodec> runtimeVideoCodec(std::int64_t raw) {
  for (const RuntimeVideoCodec codec : allRuntimeVideoCodecs) {
    // Compared in 64 bits: narrowing `raw` instead would let 4294967298 pass as 2, H.264.
    if (static_cast<std::int64_t>(codec) == raw) return codec;
  }
  return std::nullopt;
}

std::string_view name(RuntimeVideoCodec codec) {
  switch (codec) {
    case RuntimeVideoCodec::h264: return "h264";
    case RuntimeVideoCodec::hevc: return "hevc";
    case RuntimeVideoCodec::av1: return "av1";
  }
  // Reached only by a value outside the enumerators, as a cast can produce; the result is then an
  // empty view.
  return {};
}

std::string_view displayName(RuntimeVideoCodec codec) {
  switch (codec) {
    case RuntimeVideoCodec::h264: return "H.264";
    case RuntimeVideoCodec::hevc: return "HEVC / H.265";
    case RuntimeVideoCodec::av1: return "AV1";
  }
  return {};
}

std::uint16_t codecBit(RuntimeVideoCodec codec) {
  switch (codec) {
    case RuntimeVideoCodec::h264: return video::h264_bit;
    case RuntimeVideoCodec::hevc: return video::hevc_bit;
    case RuntimeVideoCodec::av1: return video::av1_bit;
  }
  // Zero leaves a mask unchanged when it is ORed in, as flags() does.
  return 0;
}

void to_json(platform::Json& json, RuntimeVideoCodec codec) { json = static_cast<std::uint32_t>(codec); }

void from_json(const platform::Json& json, RuntimeVideoCodec& codec) {
  // The full 64-bit range is allowed here so that an integer such as 7 gets as far as the lookup
  // and its "not a video codec" message.
  const std::int64_t raw = strictInteger(json, "codec", std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max());
  const auto found = runtimeVideoCodec(raw);
  if (!found) throw platform::JsonError("not a video codec: " + json.dump());
  codec = *found;
}

std::string_view rawValue(RuntimeCodecOperation operation) {
  return operation == RuntimeCodecOperation::encode ? "encode" : "decode";
}

std::optional<RuntimeCodecOperation> runtimeCodecOperation(std::string_view raw) {
  // The match is exact and case-sensitive; "Encode" is not accepted.
  if (raw == "encode") return RuntimeCodecOperation::encode;
  if (raw == "decode") return RuntimeCodecOperation::decode;
  return std::nullopt;
}

ZYLCodecOperation native(RuntimeCodecOperation operation) {
  return operation == RuntimeCodecOperation::encode ? ZYLCodecOperationEncode : ZYLCodecOperationDecode;
}

void to_json(platform::Json& json, RuntimeCodecOperation operation) { json = rawValue(operation); }

void from_json(const platform::Json& json, RuntimeCodecOperation& operation) {
  // The type is tested first, so a number is reported as "not a codec operation" and not as a
  // failed string conversion. The temporary string outlives the call that views it, and only an
  // enum is kept.
  const auto found = json.is_string() ? runtimeCodecOperation(json.get<std::string>()) : std::nullopt;
  if (!found) throw platform::JsonError("not a codec operation: " + json.dump());
  operation = *found;
}

// These capitalised texts are what the JSON responses carry; the device report lowers their case
// for its row status.
std::string_view rawValue(RuntimeCodecSupport support) {
  switch (support) {
    case RuntimeCodecSupport::supported: return "Supported";
    case RuntimeCodecSupport::unsupported: return "Unsupported";
    case RuntimeCodecSupport::unknown: return "Unknown";
  }
  return {};
}

RuntimeCodecSupport runtimeCodecSupport(ZYLCodecSupport support) {
  switch (support) {
    case ZYLCodecSupportSupported: return RuntimeCodecSupport::supported;
    case ZYLCodecSupportUnsupported: return RuntimeCodecSupport::unsupported;
    // The default also takes numbers that are no enumerator, which can occur because a stored
    // cell's support is cast from a plain 32-bit integer.
    default: return RuntimeCodecSupport::unknown;
  }
}

}  // namespace zyl::host
