// Reading a host's cast request body and admitting the request.
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "stream-core/device-services/receiver_service.hpp"
#include "stream-core/protocol/session_token.hpp"

namespace zyl::core {
namespace {

using platform::Json;

// The exact key set of a phone or tablet host's body.
const std::set<std::string, std::less<>> kIOSKeys{
    "hostAddress", "port",      "clientId",         "hostName",     "width",      "height",         "fps",
    "scalingMode", "mouseMode", "touchControlMode", "hostPlatform", "videoCodec", "transportToken", "nativeIOS"};
// Sent beside them when the cast answers a host invitation; never read.
constexpr std::string_view kInvitationKey = "hostInvitationId";

// Desktop hosts of this system name their own platform; they follow the
// windows rules.
constexpr std::array<std::string_view, 5> kPlatforms{"windows", "android", "ios", "linux", "macos"};
constexpr std::array<std::string_view, 6> kTouchModes{"auto", "directTouch", "gamepad", "hybrid", "touchpad", "hidden"};

template <std::size_t N>
bool oneOf(std::string_view text, const std::array<std::string_view, N>& choices) {
  for (const auto choice : choices)
    if (text == choice) return true;
  return false;
}

const Json* member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* textMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// A JSON number with an integral value that fits 64 signed bits.
std::optional<std::int64_t> integral(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -0x1p63 || number >= 0x1p63)
      return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

std::optional<std::int64_t> integerWithin(const Json& object, std::string_view key, std::int64_t low,
                                          std::int64_t high) {
  const auto number = integral(member(object, key));
  if (!number || *number < low || *number > high) return std::nullopt;
  return number;
}

const std::string* textWithin(const Json& object, std::string_view key, std::size_t low, std::size_t high) {
  const std::string* text = textMember(object, key);
  if (!text || text->size() < low || text->size() > high) return nullptr;
  return text;
}

// Decimal digits only, within 64 unsigned bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t number = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// A number's unsigned 64-bit value; 0 for a negative or fractional one.
std::uint64_t numericToken(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) return 0;
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::trunc(number) != number || number < 0 || number >= 0x1p64) return 0;
  return static_cast<std::uint64_t>(number);
}

bool isLowerHex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool iosShapeHolds(const Json& body, const ZYLIncomingStreamRequest& request,
                   std::optional<ZYLIOSNativeProfile>& native) {
  std::size_t known = 0;
  for (const auto& [key, value] : body.items()) {
    if (kIOSKeys.contains(key)) {
      ++known;
    } else if (key != kInvitationKey || !value.is_string() || !isLowerHex(value.get_ref<const std::string&>(), 32)) {
      return false;
    }
  }
  if (known != kIOSKeys.size()) return false;
  native = ZYLIOSNativeProfile::parse(body.at("nativeIOS"));
  if (!native) return false;
  if (request.width != native->profile.width || request.height != native->profile.height ||
      request.framesPerSecond != native->profile.fps)
    return false;
  const std::string* codec = textMember(body, "videoCodec");
  if (!codec || *codec != rawValue(native->codec)) return false;
  const std::string* touch = textMember(body, "touchControlMode");
  const std::string* scaling = textMember(body, "scalingMode");
  if (!touch || *touch != "hidden" || !scaling || *scaling != "fit") return false;
  const std::string* token = textMember(body, "transportToken");
  const auto number = token ? decimal(*token) : std::nullopt;
  return number && *number != 0 && *number < (std::uint64_t{1} << 63);
}

std::optional<ZYLIncomingStreamRequest> parseBody(std::string_view bytes, std::string_view accessCode) {
  const Json body = platform::parseJson(bytes);
  if (!body.is_object() || body.empty()) return std::nullopt;

  ZYLIncomingStreamRequest request;
  const std::string* hostAddress = textWithin(body, "hostAddress", 1, std::numeric_limits<std::size_t>::max());
  const auto port = integerWithin(body, "port", 1, 65535);
  const std::string* clientID = textWithin(body, "clientId", 3, 160);
  const std::string* hostName = textWithin(body, "hostName", 1, 120);
  const auto width = integerWithin(body, "width", 320, 7680);
  const auto height = integerWithin(body, "height", 240, 4320);
  const auto fps = integerWithin(body, "fps", 1, 240);
  if (!hostAddress || !port || !clientID || !hostName || !width || !height || !fps) return std::nullopt;
  request.hostAddress = *hostAddress;
  request.enginePort = static_cast<std::uint16_t>(*port);
  request.clientID = *clientID;
  request.hostName = *hostName;
  request.width = *width;
  request.height = *height;
  request.framesPerSecond = *fps;

  const std::string* platformText = textMember(body, "hostPlatform");
  request.hostPlatform = platformText ? *platformText : "android";
  if (!oneOf(request.hostPlatform, kPlatforms)) return std::nullopt;
  const bool ios = request.hostPlatform == "ios";
  const bool android = request.hostPlatform == "android";
  if (!ios && member(body, "nativeIOS")) return std::nullopt;
  if (android) {
    const std::string* codec = textMember(body, "videoCodec");
    if (!codec || *codec != "h264") return std::nullopt;
  }
  if (ios && !iosShapeHolds(body, request, request.nativeIOS)) return std::nullopt;

  const std::string* touch = textMember(body, "touchControlMode");
  request.touchControlMode = touch ? *touch : "directTouch";
  if (!oneOf(request.touchControlMode, kTouchModes)) return std::nullopt;

  std::uint64_t token = 0;
  if (const Json* value = member(body, "transportToken")) {
    if (value->is_string())
      token = decimal(value->get_ref<const std::string&>()).value_or(0);
    else if (value->is_number())
      token = numericToken(*value);
  }
  if (android && token == 0) token = ZYLSessionToken::accessCode(accessCode);
  if (token == 0) return std::nullopt;
  request.transportToken = token;

  const Json* hdr = member(body, "hdr");
  const Json* gamepad = member(body, "gamepadAvailable");
  request.hdr = hdr && hdr->is_boolean() && hdr->get<bool>();
  request.gamepadAvailable = gamepad && gamepad->is_boolean() && gamepad->get<bool>();
  return request;
}

ZYLControlReply invalidSettings() { return {422, Json{{"error", "valid_session_settings_required"}}}; }

}  // namespace

std::optional<ZYLIncomingStreamRequest> ZYLReceiverService::parseSession(std::string_view body,
                                                                         std::string_view accessCode) {
  try {
    return parseBody(body, accessCode);
  } catch (...) {
    return std::nullopt;  // every refusal looks the same
  }
}

ZYLControlReply ZYLReceiverService::admitCast(std::string_view body, std::string_view deviceID,
                                              std::string_view remoteHost) {
  std::string accessCode;
  {
    std::lock_guard lock(mutex_);
    accessCode = accessCode_;
  }
  const auto parsed = parseSession(body, accessCode);
  if (!parsed) return invalidSettings();
  const ZYLIncomingStreamRequest& request = *parsed;
  const bool ios = request.hostPlatform == "ios";
  if (ios && (request.clientID != deviceID || request.hostAddress != remoteHost)) return invalidSettings();

  {
    std::lock_guard lock(mutex_);
    if (session_ && session_->clientID != request.clientID)
      return {409, Json{{"error", "receiver_busy"}, {"activeHost", session_->hostName}}};
  }
  if (ios) {
    // Reserved before the handler is asked, so a second cast finds it taken.
    std::lock_guard lock(mutex_);
    if (session_) return {409, Json{{"error", "receiver_busy"}}};
    session_ = request;
  }

  std::optional<ZYLIncomingStreamDecision> decision;
  try {
    decision = streamHandler_(request);
  } catch (...) {
    clearPendingIOS(request);
    throw;
  }
  switch (decision->kind()) {
    case ZYLIncomingStreamDecision::Case::busy:
      clearPendingIOS(request);
      return {409, Json{{"error", "receiver_busy"}, {"activeHost", decision->activeHost()}}};
    case ZYLIncomingStreamDecision::Case::rejected:
      clearPendingIOS(request);
      return {422, Json{{"error", decision->reason()}}};
    case ZYLIncomingStreamDecision::Case::accepted:
      break;
  }
  if (ios) {
    std::lock_guard lock(mutex_);
    if (!session_ || session_->transportToken != request.transportToken || session_->clientID != request.clientID)
      return {409, Json{{"error", "session_closed"}}};
  } else {
    setSession(request);
  }
  publish(ZYLReceiverRuntimeState::starting, "Connecting to " + request.hostName);
  return {202, Json{{"status", "starting"}}};
}

}  // namespace zyl::core
