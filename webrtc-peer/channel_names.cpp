#include "webrtc-peer/channel_names.hpp"

#include <algorithm>

namespace zyl::internet::webrtc {

namespace {
constexpr std::string_view kPrefix = "zyl2:";
}

bool valid_stream_id(std::string_view id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool input_channel(std::string_view kind) {
  return kind == "input" || kind == "input-ordered" || kind == "media-control";
}

bool input_packet_channel(std::string_view kind) { return kind == "input" || kind == "input-ordered"; }

bool one_per_session(std::string_view kind) { return input_channel(kind) || kind == "bootstrap"; }

std::string channel_protocol(bool local, std::string_view kind) {
  if (kind == "input" || kind == "input-ordered") return "zyl-stream-input-v2";
  return local ? "zyl-stream-local-v1" : "zyl-stream-v2";
}

std::string channel_label(std::string_view kind, std::string_view stream_id) {
  std::string label(kPrefix);
  label.append(kind).append(":").append(stream_id);
  return label;
}

std::string channel_kind(std::string_view label) {
  if (!label.starts_with(kPrefix)) return {};
  const auto rest = label.substr(kPrefix.size());
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return {};
  return std::string(rest.substr(0, colon));
}

std::string channel_stream_id(std::string_view label) {
  if (!label.starts_with(kPrefix)) return {};
  const auto rest = label.substr(kPrefix.size());
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return {};
  return std::string(rest.substr(colon + 1));
}

}  // namespace zyl::internet::webrtc
