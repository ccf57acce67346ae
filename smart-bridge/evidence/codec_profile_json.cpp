#include "smart-bridge/evidence/codec_profile_json.hpp"

#include <array>
#include <limits>
#include <span>
#include <stdexcept>
#include <string_view>

#include "smart-bridge/evidence/impl/json_numbers.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace zyl::video {

namespace {

using platform::Json;

constexpr std::array<std::string_view, 15> kRequestMembers{
    "product",      "protocolVersion", "command",     "capabilityVersion", "codec",
    "receiverId",   "hostId",          "sessionWidth", "sessionHeight",    "sessionFps",
    "bitDepth",     "bitrateMbps",     "lowLatency",  "hdr",               "chroma444"};

constexpr std::array<std::string_view, 8> kProfileMembers{"width",   "height",     "fps", "bitDepth",
                                                          "bitrate", "lowLatency", "hdr", "chroma444"};

[[noreturn]] void refuse(const char* text) { throw std::runtime_error(text); }

bool exact_members(const Json& object, std::span<const std::string_view> names) {
  if (!object.is_object() || object.size() != names.size()) return false;
  for (const auto name : names)
    if (!object.contains(name)) return false;
  return true;
}

bool integer_equal(const Json& value, std::int64_t expected) {
  return value.is_number_integer() && value.get<std::int64_t>() == expected;
}

bool identity(const Json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty() || text.size() > 128) return false;
  for (const unsigned char byte : text)
    if (byte < 0x20 || byte == 0x7F) return false;
  return true;
}

std::uint32_t request_number(const Json& request, std::string_view key, std::int64_t low, std::int64_t high) {
  const Json& value = request.at(key);
  if (!value.is_number_integer()) refuse("Invalid capability number");
  // An unsigned member beyond int64 reads as negative and fails the range.
  const auto number = value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(high)
                          ? high + 1
                          : value.get<std::int64_t>();
  if (number < low || number > high) refuse("Invalid capability number");
  return static_cast<std::uint32_t>(number);
}

std::uint8_t request_flag(const Json& request, std::string_view key) {
  const Json& value = request.at(key);
  if (!value.is_boolean()) refuse("Invalid capability flag");
  return value.get<bool>() ? 1 : 0;
}

std::uint32_t media_number(const Json& json, std::string_view key) {
  const auto number = detail::unsigned_32(json.at(key));
  if (!number) refuse("Invalid media number");
  return *number;
}

std::uint8_t media_flag(const Json& json, std::string_view key) {
  const Json& value = json.at(key);
  if (!value.is_boolean()) refuse("Invalid media flag");
  return value.get<bool>() ? 1 : 0;
}

}  // namespace

ZYLCodecProfile evidence_profile(const Json& request, std::uint32_t fps_bound) {
  if (fps_bound < 24 || fps_bound > 1000) refuse("Invalid transport FPS bound");
  if (!exact_members(request, kRequestMembers) || request.at("product") != "ZYL Stream Receiver" ||
      !integer_equal(request.at("protocolVersion"), 3) || request.at("command") != "encoderCapabilities" ||
      !integer_equal(request.at("capabilityVersion"), 1) || request.at("codec") != "auto")
    refuse("Invalid capability request");
  if (!identity(request.at("receiverId")) || !identity(request.at("hostId"))) refuse("Invalid capability identity");
  ZYLCodecProfile profile{};
  profile.width = request_number(request, "sessionWidth", 2, 3840);
  profile.height = request_number(request, "sessionHeight", 2, 2160);
  profile.fps = request_number(request, "sessionFps", 24, fps_bound);
  profile.bitDepth = request_number(request, "bitDepth", 8, 10);
  profile.bitrate = request_number(request, "bitrateMbps", 1, 100) * 1'000'000U;
  profile.lowLatency = request_flag(request, "lowLatency");
  profile.hdr = request_flag(request, "hdr");
  profile.chroma444 = request_flag(request, "chroma444");
  if (!profile_in_bounds(profile)) refuse("Invalid capability profile");
  return profile;
}

Json profile_json(const ZYLCodecProfile& profile) {
  return Json{{"width", profile.width},          {"height", profile.height},
              {"fps", profile.fps},              {"bitDepth", profile.bitDepth},
              {"bitrate", profile.bitrate},      {"lowLatency", profile.lowLatency != 0},
              {"hdr", profile.hdr != 0},         {"chroma444", profile.chroma444 != 0}};
}

ZYLCodecProfile media_profile(const Json& json) {
  if (!exact_members(json, kProfileMembers)) refuse("Invalid media profile");
  ZYLCodecProfile profile{};
  profile.width = media_number(json, "width");
  profile.height = media_number(json, "height");
  profile.fps = media_number(json, "fps");
  profile.bitDepth = media_number(json, "bitDepth");
  profile.bitrate = media_number(json, "bitrate");
  profile.lowLatency = media_flag(json, "lowLatency");
  profile.hdr = media_flag(json, "hdr");
  profile.chroma444 = media_flag(json, "chroma444");
  if (!profile_in_bounds(profile)) refuse("Invalid media profile");
  return profile;
}

}  // namespace zyl::video
