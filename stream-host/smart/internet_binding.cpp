#include "stream-host/smart/internet_binding.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::host {
namespace {

using platform::Json;
namespace Wire = smart::DesktopWire;

constexpr std::size_t kLongestText = 160;
constexpr std::int64_t kLongestBindingMs = 120'000;
constexpr std::int64_t kShortestAccessMs = 3'000;

// The backend's time text, whole seconds in UTC.
std::string timeText(platform::WallTime time) {
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  std::tm calendar{};
  if (::gmtime_r(&whole, &calendar) == nullptr) throw Wire::Failure::invalid();
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", calendar.tm_year + 1900, calendar.tm_mon + 1,
                calendar.tm_mday, calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
  return text;
}

}  // namespace

Json internetBinding(const Json& attested, const Json& snapshot, platform::WallTime now) {
  if (!attested.is_object()) throw Wire::Failure::invalid();
  const Json& config = Wire::dictionary(snapshot, "config");
  Json binding = attested;
  for (const char* key : {"access_request_id", "host_device_id", "player_device_id", "host_native_id",
                          "player_native_id", "host_fingerprint", "player_fingerprint"})
    binding[key] = Wire::text(config, key, kLongestText);
  binding["pairing_generation"] = Wire::integer(config, "pairing_generation", 1, 2'147'483'647);
  // Whatever the access has left: the backend refuses a binding outliving it,
  // and one that expires 2 s from its clock or sooner. The expiry is written
  // in whole seconds, which may take up to one more from it.
  const std::int64_t left = Wire::integer(config, "remaining_ms", INT64_MIN, INT64_MAX);
  if (left <= kShortestAccessMs) throw smart::ZYLSmartError("PILOT_EXPIRED", false, 0);
  const std::int64_t remaining = std::min(left, kLongestBindingMs);
  binding["expires_at"] = timeText(now + std::chrono::milliseconds(remaining));
  binding["transport_engine"] = "libwebrtc";
  binding["session_lifetime"] = "host_consent";
  return binding;
}

}  // namespace zyl::host
