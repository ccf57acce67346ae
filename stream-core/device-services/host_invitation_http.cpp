// The host invitation API: trusted receivers read this host's capabilities,
// invite it, follow their invitation and withdraw it, one POST per
// connection, each identified by the device id header that the trust store
// must bind to the TLS peer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/text.hpp"
#include "stream-core/device-services/host_invitation_service.hpp"
#include "stream-core/device-services/http_reply.hpp"

namespace zyl::core {

namespace {

using platform::Json;

constexpr std::string_view kPrefix = "/v1/host-invite";
constexpr std::string_view kCapabilitiesPath = "/v1/host-invite/capabilities";
constexpr std::string_view kStatusPath = "/v1/host-invite/status";
constexpr std::string_view kCancelPath = "/v1/host-invite/cancel";
constexpr std::int64_t kMaximumBody = 65536;
constexpr auto kInvitationValidity = std::chrono::seconds(60);

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    default: return "Error";
  }
}

// "content-length": 0 when absent; otherwise a decimal integer from 0 to
// 65,536, and anything else (not a number at all included) is refused.
std::optional<std::size_t> contentLength(const std::string* value) {
  if (!value) return 0;
  const char* begin = value->data();
  const char* end = begin + value->size();
  if (end - begin > 1 && *begin == '+' && begin[1] != '-') ++begin;
  std::int64_t length = -1;
  const auto [stop, error] = std::from_chars(begin, end, length);
  if (error != std::errc() || stop != end || begin == end) return std::nullopt;
  if (length < 0 || length > kMaximumBody) return std::nullopt;
  return static_cast<std::size_t>(length);
}

std::optional<Json> bodyObject(const platform::Bytes& body) {
  try {
    Json value = platform::parseJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (value.is_object()) return value;
  } catch (const platform::JsonError&) {
  }
  return std::nullopt;
}

const std::string* textMember(const Json& object, std::string_view name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

// A number whose value is a whole number within [lowest, highest]: 320 and
// 320.0 are, 320.5, "320", true and null are not.
std::optional<std::int64_t> wholeNumber(const Json& object, std::string_view name, std::int64_t lowest,
                                        std::int64_t highest) {
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(highest)) return std::nullopt;
    const auto whole = static_cast<std::int64_t>(value);
    return whole >= lowest ? std::optional(whole) : std::nullopt;
  }
  if (found->is_number_integer()) {
    const auto value = found->get<std::int64_t>();
    return value >= lowest && value <= highest ? std::optional(value) : std::nullopt;
  }
  if (found->is_number_float()) {
    const double value = found->get<double>();
    if (!(value >= static_cast<double>(lowest) && value <= static_cast<double>(highest))) return std::nullopt;
    if (std::trunc(value) != value) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// 8-4-4-4-12 hexadecimal digits, either letter case.
bool isUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !isHex(text[i])) return false;
  }
  return true;
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool sizeWithin(const std::string& text, std::size_t lowest, std::size_t highest) {
  return text.size() >= lowest && text.size() <= highest;
}

Json errorBody(std::string_view word) { return Json{{"error", word}}; }

}  // namespace

void ZYLHostInvitationService::respond(ZYLHTTPConnection& connection, int status, const Json& body) {
  sendHttpReply(connection, status, reasonPhrase(status), platform::writeJsonSorted(body));
}

void ZYLHostInvitationService::handleHTTP(platform::ByteView firstLine, ZYLHTTPConnection& connection) {
  static const HttpRequestReader reader(&contentLength);
  const auto request = reader.read(firstLine, connection);
  const Reply reply = request ? route(*request, connection) : Reply{400, errorBody("invalid_request")};
  respond(connection, reply.status, reply.body);
}

ZYLHostInvitationService::Reply ZYLHostInvitationService::route(const HttpRequest& request,
                                                                 ZYLHTTPConnection& connection) {
  if (request.method != "POST" || !request.path.starts_with(kPrefix)) return {404, errorBody("not_found")};
  const std::string* deviceID = request.header("x-zyl-device-id");
  if (!deviceID || deviceID->empty()) return {403, errorBody("device_identity_required")};
  try {
    trustStore_->verify("control", connection.peerFingerprint(), *deviceID);
  } catch (const std::exception&) {
    return {403, errorBody("pairing_required")};
  }
  const auto body = bodyObject(request.body);
  if (!body) return {400, errorBody("invalid_json")};

  if (request.path == kCapabilitiesPath) {
    ZYLDeviceCodecProfile profile;
    std::optional<ZYLVideoEncoderCodec> codec;
    {
      std::lock_guard lock(mutex_);
      profile = videoProfile_;
      codec = videoCodec_;
    }
    return {200, declaredCapabilities_(captureAvailable_, profile, codec)};
  }
  if (request.path == kPrefix) return invite(*body, *deviceID, connection.remoteHost());
  if (request.path == kStatusPath) {
    const std::string* requestID = textMember(*body, "requestId");
    if (!requestID) return {404, errorBody("invitation_not_found")};
    auto [reply, expired] = status(*requestID, *deviceID);
    if (expired && cancellationHandler_) cancellationHandler_(*expired);
    if (!reply) return {404, errorBody("invitation_not_found")};
    return {200, std::move(*reply)};
  }
  if (request.path == kCancelPath) {
    const std::string* requestID = textMember(*body, "requestId");
    if (!requestID) return {404, errorBody("invitation_not_found")};
    const auto owned = ownedInvitation(*requestID, *deviceID);
    if (!owned) return {404, errorBody("invitation_not_found")};
    finish(owned->id, "cancelled");
    return {200, Json{{"requestId", owned->id}, {"status", "cancelled"}}};
  }
  return {404, errorBody("not_found")};
}

ZYLHostInvitationService::Reply ZYLHostInvitationService::invite(const Json& body, const std::string& peerID,
                                                                 const std::string& address) {
  const auto request = parseInvitation(body, peerID, address, platform::wallNow());
  if (!request) return {422, errorBody("valid_invitation_required")};
  std::optional<std::string> activeReceiver;
  {
    std::lock_guard lock(mutex_);
    if (hasLiveInvitation()) {
      activeReceiver = invitation_->request.receiverName;
    } else if (manuallyBusy_) {
      activeReceiver = deviceName_;
    } else {
      invitation_ = ActiveInvitation{*request, platform::uptimeSeconds(), "pending", {}, false};
    }
  }
  if (activeReceiver) return {409, Json{{"status", "busy"}, {"activeReceiver", *activeReceiver}}};
  if (invitationHandler_) invitationHandler_(*request);
  return {202, Json{{"status", "accepted"}}};
}

std::optional<ZYLHostInvitationRequest> ZYLHostInvitationService::parseInvitation(
    const Json& body, std::string_view peerID, std::string_view address, std::chrono::system_clock::time_point now) {
  const std::string* requestID = textMember(body, "requestId");
  if (!requestID || !isUUID(*requestID)) return std::nullopt;
  const std::string* receiverID = textMember(body, "receiverId");
  if (!receiverID || *receiverID != peerID || !sizeWithin(*receiverID, 3, 160)) return std::nullopt;
  const std::string* receiverName = textMember(body, "receiverName");
  if (!receiverName || !sizeWithin(*receiverName, 1, 120)) return std::nullopt;
  const auto port = wholeNumber(body, "receiverPort", 1, 65535);
  if (!port) return std::nullopt;
  const auto width = wholeNumber(body, "sessionWidth", 320, 7680);
  if (!width) return std::nullopt;
  const auto height = wholeNumber(body, "sessionHeight", 240, 4320);
  if (!height) return std::nullopt;
  const auto fps = wholeNumber(body, "sessionFps", 1, 240);
  if (!fps) return std::nullopt;
  if (address.empty()) return std::nullopt;

  ZYLHostInvitationRequest request;
  request.id = asciiLower(*requestID);
  request.receiverID = *receiverID;
  request.receiverName = *receiverName;
  request.receiverAddress = std::string(address);
  request.receiverPort = static_cast<std::uint16_t>(*port);
  request.width = *width;
  request.height = *height;
  request.framesPerSecond = *fps;
  request.expiresAt = now + kInvitationValidity;
  return request;
}

std::pair<std::optional<Json>, std::optional<ZYLHostInvitationRequest>> ZYLHostInvitationService::status(
    std::string_view requestID, std::string_view peerID) {
  std::lock_guard lock(mutex_);
  if (!invitation_ || invitation_->request.localPeer || invitation_->request.id != requestID ||
      invitation_->request.receiverID != peerID)
    return {};
  std::optional<ZYLHostInvitationRequest> expired;
  if (isLiveStatus(invitation_->status) && !isLive(*invitation_)) {
    invitation_->status = "expired";
    expired = invitation_->request;
  }
  const std::chrono::duration<double, std::milli> remaining =
      invitation_->request.expiresAt - std::chrono::system_clock::time_point(platform::wallNow());
  const auto milliseconds = static_cast<std::int64_t>(std::max(0.0, std::round(remaining.count())));
  return {Json{{"requestId", std::string(requestID)}, {"status", invitation_->status}, {"remainingMs", milliseconds}},
          std::move(expired)};
}

std::optional<ZYLHostInvitationRequest> ZYLHostInvitationService::ownedInvitation(std::string_view requestID,
                                                                                  std::string_view peerID) {
  std::lock_guard lock(mutex_);
  if (!invitation_ || invitation_->request.localPeer || invitation_->request.id != requestID ||
      invitation_->request.receiverID != peerID)
    return std::nullopt;
  return invitation_->request;
}

}  // namespace zyl::core
