// The receiver's HTTP control API: one request per connection, identified by
// the device id header, the pinned key and the bearer access code, and the
// description documents it and discovery answer with.
#include <charconv>
#include <set>
#include <string>

#include <openssl/crypto.h>

#include "platform/text.hpp"
#include "stream-core/device-services/http_reply.hpp"
#include "stream-core/device-services/receiver_service.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/ios_receiver_evidence.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

namespace {

using platform::Json;

constexpr std::string_view kCastPath = "/v1/zyl-cast";
constexpr std::string_view kStopPath = "/v1/stop";
constexpr std::string_view kCameraPrefix = "/v1/camera/";
constexpr std::string_view kHostProduct = "ZYL Stream Host";
constexpr std::string_view kBearer = "Bearer ";

std::string_view textOf(platform::ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    default: return "Error";
  }
}

ZYLReceiverService::HTTPReply jsonReply(int status, const Json& body) {
  return {status, platform::writeJsonSorted(body)};
}

ZYLReceiverService::HTTPReply errorReply(int status, std::string_view word) {
  return jsonReply(status, Json{{"error", word}});
}

// The bearer code against the stored one, both upper-cased, in constant time
// for codes of the stored length.
bool bearerMatches(const std::string* authorization, std::string_view accessCode) {
  if (!authorization || !authorization->starts_with(kBearer)) return false;
  const std::string presented = platform::toUpper(std::string_view(*authorization).substr(kBearer.size()));
  const std::string stored = platform::toUpper(accessCode);
  if (presented.size() != stored.size()) return false;
  return CRYPTO_memcmp(presented.data(), stored.data(), stored.size()) == 0;
}

// A stop token as its only canonical text: 1 ... 2^63 - 1, no sign, no
// leading zero, nothing else.
std::optional<std::uint64_t> canonicalToken(std::string_view text) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (number == 0 || number >= (std::uint64_t{1} << 63) || std::to_string(number) != text) return std::nullopt;
  return number;
}

// The body as a JSON object, or nothing.
std::optional<Json> bodyObject(platform::ByteView body) {
  try {
    Json value = platform::parseJson(textOf(body));
    if (value.is_object()) return value;
  } catch (const platform::JsonError&) {
  }
  return std::nullopt;
}

}  // namespace

void ZYLReceiverService::respond(ZYLHTTPConnection& connection, int status, std::string_view body) {
  sendHttpReply(connection, status, reasonPhrase(status), body);
}

void ZYLReceiverService::handleHTTP(platform::ByteView firstLine, ZYLHTTPConnection& connection) {
  static const HttpRequestReader reader(&HttpRequestReader::receiverContentLength);
  const auto request = reader.read(firstLine, connection);
  const HTTPReply reply = request ? dispatch(*request, connection) : errorReply(400, "invalid_request");
  respond(connection, reply.status, reply.body);
}

ZYLReceiverService::HTTPReply ZYLReceiverService::dispatch(const HttpRequest& request,
                                                           ZYLHTTPConnection& connection) {
  std::shared_ptr<ZYLBoundDesktopSession> desktop;
  {
    std::lock_guard lock(mutex_);
    desktop = desktopSession_;
  }
  const bool post = request.method == "POST";
  const std::string_view body = textOf(request.body);

  if (request.method == "GET" && request.path == "/v1/info") {
    if (desktop && body.empty()) {
      if (auto info = desktop->receiverInfo(connection.peerFingerprint(), connection.remoteEndpointAddress()))
        return {200, std::move(*info)};
    }
    return jsonReply(200, info());
  }
  if (post && request.path == kCastPath) {
    Json object;
    try {
      object = ZYLLocalWire::object(body, kMaximumJSONBody);
    } catch (const std::exception&) {
    }
    const Json& product = ZYLLocalWire::member(object, "product");
    if (product.is_string() && product.get_ref<const std::string&>() == kHostProduct) {
      if (!desktop) return errorReply(403, "not_session_owner");
      auto acknowledgement =
          desktop->acknowledge(body, connection.peerFingerprint(), connection.remoteEndpointAddress());
      if (!acknowledgement) return errorReply(403, "not_session_owner");
      return {200, std::move(*acknowledgement)};
    }
  }
  if (post && request.path.starts_with(kCameraPrefix)) {
    const ZYLControlReply reply = handleCameraRequest(request.path, request.body, connection);
    return jsonReply(reply.status, reply.body);
  }
  if (desktop && post && (request.path == kCastPath || request.path == kStopPath))
    return errorReply(409, "receiver_busy");

  const std::string* deviceID = request.header("x-zyl-device-id");
  if (!deviceID || deviceID->empty()) return errorReply(403, "device_identity_required");
  try {
    trustStore_->verify("control", connection.peerFingerprint(), *deviceID);
  } catch (const std::exception&) {
    return errorReply(403, "pairing_required");
  }
  std::string accessCode;
  {
    std::lock_guard lock(mutex_);
    accessCode = accessCode_;
  }
  if (!bearerMatches(request.header("authorization"), accessCode)) return errorReply(401, "pairing_required");
  return authenticatedRoute(request, *deviceID, connection);
}

ZYLReceiverService::HTTPReply ZYLReceiverService::authenticatedRoute(const HttpRequest& request,
                                                                     const std::string& deviceID,
                                                                     ZYLHTTPConnection& connection) {
  const bool post = request.method == "POST";
  const bool get = request.method == "GET";
  if (post && request.path == "/v1/session/access") {
    std::lock_guard lock(mutex_);
    return jsonReply(200, Json{{"accessCode", accessCode_}, {"deviceId", deviceID_}});
  }
  if (get && request.path == "/v1/status") {
    Json status;
    {
      std::lock_guard lock(mutex_);
      status = Json{{"state", rawValue(state_)},
                    {"message", message_},
                    {"activeHost", session_ ? session_->hostName : ""},
                    {"activeClientId", session_ ? session_->clientID : ""}};
    }
    return jsonReply(200, status);
  }
  if (get && request.path == "/v1/capabilities") return jsonReply(200, capabilities());
  if (post && request.path == kCastPath) {
    const ZYLControlReply reply = admitCast(textOf(request.body), deviceID, connection.remoteHost());
    return jsonReply(reply.status, reply.body);
  }
  if (post && request.path == kStopPath) return stopStream(request, deviceID);
  return errorReply(404, "not_found");
}

ZYLReceiverService::HTTPReply ZYLReceiverService::stopStream(const HttpRequest& request,
                                                             const std::string& deviceID) {
  const std::optional<Json> body = bodyObject(request.body);
  std::string clientID;
  std::optional<std::string> tokenText;
  if (body) {
    if (const auto found = body->find("clientId"); found != body->end() && found->is_string())
      clientID = found->get<std::string>();
    if (const auto found = body->find("transportToken"); found != body->end() && found->is_string())
      tokenText = found->get<std::string>();
  }
  std::optional<ZYLIncomingStreamRequest> session;
  {
    std::lock_guard lock(mutex_);
    session = session_;
  }
  const auto refused = [] { return errorReply(409, "not_session_owner"); };
  const auto callStop = [this](std::optional<std::uint64_t> token) { return stopHandler_ && stopHandler_(token); };

  if ((session && session->hostPlatform == "ios") || tokenText) {
    static const std::set<std::string, std::less<>> kTokenKeys{"clientId", "transportToken"};
    if (!body || body->size() != kTokenKeys.size()) return refused();
    for (const auto& [key, value] : body->items())
      if (!kTokenKeys.contains(key)) return refused();
    if (clientID != deviceID || !tokenText) return refused();
    const auto token = canonicalToken(*tokenText);
    if (!token) return refused();
    if (session && (session->clientID != clientID || session->transportToken != *token)) return refused();
    if (!callStop(token)) return refused();
    return jsonReply(202, Json{{"status", "stopping"}});
  }
  if (session && session->clientID != clientID) return refused();
  callStop(std::nullopt);
  setSession(std::nullopt);
  publish(ZYLReceiverRuntimeState::ready, "Streaming stopped");
  return jsonReply(202, Json{{"status", "stopping"}});
}

Json ZYLReceiverService::info() const {
  ZYLReceiverRuntimeState state;
  bool camera = false;
  bool requiresCode = false;
  {
    std::lock_guard lock(mutex_);
    state = state_;
    camera = mediaCapabilities_.cameraSupported;
    requiresCode = requiresCode_;
  }
  return Json{{"product", "ZYL Stream TV"},
              {"deviceId", deviceID_},
              {"device", deviceName_},
              {"port", controlPort_},
              {"appVersion", version_},
              {"protocolVersion", 2},
              {"cameraProtocol", camera ? 1 : 0},
              {"cameraSupported", camera},
              {"requiresConnectionCode", requiresCode},
              {"state", rawValue(state)}};
}

std::optional<std::string> ZYLReceiverService::discoveryResponse(std::string_view datagram) {
  if (datagram != ZYLDiscovery::receiverProbe) return std::nullopt;
  Json document = info();
  if (acceptsLocalStream_) {
    document["product"] = ZYLLocalWire::kProduct;
    document["version"] = ZYLLocalWire::kContractVersion;
    document["localAccessVersion"] = ZYLLocalWire::kContractVersion;
  }
  try {
    return platform::writeJsonSorted(document);
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }
}

Json ZYLReceiverService::capabilities() const {
  ZYLReceiverMediaCapabilities media;
  ZYLReceiverStreamingSettings settings;
  {
    std::lock_guard lock(mutex_);
    media = mediaCapabilities_;
    settings = streamSettings_;
  }
  Json document = media.json();
  document["device"] = deviceName_;
  document["streamSettings"] = settings.json();
  document["sessionRefreshRate"] = static_cast<double>(media.maximumRefreshRate);
  document["codecReportFormatVersion"] = 1;
  // Hosts of this system refuse a receiver without an API level; this device
  // has none to report.
  document["apiLevel"] = 0;
  Json verification = Json::array();
  for (const auto& result : ZYLDeviceCodecCapabilities::results(ZYLReceiverMediaCapabilities::probeProfile()))
    verification.push_back(Json{{"codec", result.codec},
                                {"operation", result.operation},
                                {"support", result.support},
                                {"reason", result.reason},
                                {"summary", result.summary()}});
  document["codecVerification"] = std::move(verification);
  if (const auto snapshot = ZYLDeviceCodecCapabilities::snapshot()) {
    ZYLIOSReceiverEvidence evidence;
    evidence.version = 1;
    evidence.generation = snapshot->generation;
    evidence.selectedCodec = settings.codec;
    for (const auto& row : snapshot->rows)
      if (row.operation == "Decode" && !row.rtpH264High) evidence.rows.push_back(row);
    document["nativeIOS"] = evidence.json();
  }
  return document;
}

}  // namespace zyl::core
