/*
 * Runs three HTTP requests against a receiver and one command against a desktop host, and turns
 * the answers into typed results. A capabilities answer is read with two degrees of strictness:
 * plain facts fall back to false or 0, while stream settings throw on a bad value and are looked
 * at only once decode evidence has been parsed. Starting and stopping a cast go through the same
 * request helper and write the transport token in the same text form, so a stop can name the
 * stream that a start set up. Both starting calls check their arguments before a request goes out.
 */
#include "stream-core/control/receiver_casts.hpp"

#include <limits>

#include "platform/text.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/control/impl/host_replies.hpp"
#include "stream-core/control/impl/receiver_capabilities_answer.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core::ZYLControlClient {
namespace {

using platform::Json;

// One limit for both device names sent from here, hostName to a receiver and receiverName to a
// desktop host. It counts graphemes, not bytes, so it does not bound the encoded size.
constexpr std::size_t kNameCharacters = 120;
// Sent to the desktop host as receiverPort. It is fixed, so a caller of startCast cannot choose
// another port.
constexpr std::uint16_t kReceiverStreamPort = 28000;

// Only a JSON true counts. An absent member, null, 1 or the text "true" reads as false, so a
// capability is never assumed from a badly typed answer.
bool booleanMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Bad or absent values become 0 instead of an error. The unsigned case must come first, because
// unsigned numbers also pass is_number_integer: 9223372036854775808 is one above the signed
// maximum and gives 0 here, where a direct signed read would turn it negative. A fraction such as
// 1080.5 gives 0 as well.
std::int64_t integerMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return 0;
  if (found->is_number_unsigned())
    return found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(found->get<std::uint64_t>());
  return found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

std::string textMember(const Json& object, const char* name, std::string otherwise = {}) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::move(otherwise);
}

// Both ends belong to the range: within(2, 2, 3840) holds and within(1, 2, 3840) does not.
bool within(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

// The player settings a receiver with decode evidence asks hosts to use;
// the fields a phone host cannot honour are fixed.
ZYLReceiverStreamingSettings readStreamSettings(const Json& settings, const ZYLIOSReceiverEvidence& evidence) {
  using ZYLLocalWire::member;
  // The four integers are read strictly and before the range test, so a missing or mistyped one is
  // reported as such and never reaches the comparison as a made-up 0.
  const auto width = ZYLLocalWire::integer(member(settings, "width"));
  const auto height = ZYLLocalWire::integer(member(settings, "height"));
  const auto fps = ZYLLocalWire::integer(member(settings, "fps"));
  const auto bitrate = ZYLLocalWire::integer(member(settings, "bitrate"));
  // Unlike the integers, a missing or mistyped codec does not throw here. It becomes empty text,
  // and the comparison with the evidence decides.
  auto codec = textMember(settings, "codec");
  // Values are refused, never clamped, so the caller gets exactly the numbers the receiver sent.
  // 3840 by 2160 at 120 fps and 100 Mbps passes; a width of 3841 or 23 fps does not.
  if (!within(width, 2, 3840) || !within(height, 2, 2160) || !within(fps, 24, 120) || !within(bitrate, 3, 100) ||
      codec != evidence.selectedCodec)
    throw ZYLControlError::invalidResponse();
  // The member has to be present even though false is the one accepted value, since the strict
  // reader throws when it is absent. The same holds for fullRange.
  if (ZYLLocalWire::flag(member(settings, "hdr"))) throw ZYLControlError::invalidResponse();
  if (ZYLLocalWire::flag(member(settings, "fullRange"))) throw ZYLControlError::invalidResponse();
  const bool automaticBitrate = ZYLLocalWire::flag(member(settings, "automaticBitrate"));
  const bool unlockFrameRate = ZYLLocalWire::flag(member(settings, "unlockFps"));
  const bool automaticResolution = ZYLLocalWire::flag(member(settings, "automaticResolution"));

  ZYLReceiverStreamingSettings result;
  result.width = width;
  result.height = height;
  result.framesPerSecond = fps;
  result.bitrateMbps = bitrate;
  result.automaticBitrate = automaticBitrate;
  result.automaticResolution = automaticResolution;
  result.codec = std::move(codec);
  // The channel count, trackpad mode and frame pacing are set without reading the receiver's
  // members for them. hdr and fullRange need no copy, because a true value has already thrown.
  result.audioChannels = 2;
  result.touchscreenTrackpad = true;
  result.unlockFrameRate = unlockFrameRate;
  result.framePacing = "latency";
  return result;
}

}  // namespace

ZYLReceiverCapabilities receiverCapabilities(const ZYLDiscoveredReceiver& receiver, std::string_view accessCode,
                                             std::string_view localDeviceID, std::string_view localDeviceName,
                                             const ZYLDeviceIdentity& identity,
                                             std::shared_ptr<ZYLTrustStore> trustStore,
                                             const std::optional<ZYLLocalTrustRecord>& localPeer,
                                             const ConnectionHandler& connectionHandler) {
  const auto response = receiverRequest(receiver, accessCode, localDeviceID, localDeviceName, "GET",
                                        "/v1/capabilities", std::nullopt, identity, std::move(trustStore), localPeer,
                                        connectionHandler);
  // Reading is split from the request, so the rules for an answer can be applied to decoded JSON
  // without a connection.
  return readReceiverCapabilities(decodeJSON(response));
}

ZYLReceiverCapabilities readReceiverCapabilities(const Json& answer) {
  const auto h264 = answer.find("h264");
  const auto display = answer.find("display");
  // These two objects are the required part of the answer. Their members are optional: an empty
  // "h264" object passes and reads as no supported mode.
  if (h264 == answer.end() || !h264->is_object() || display == answer.end() || !display->is_object())
    throw ZYLControlError::invalidResponse();

  const auto refresh = display->find("maxRefreshRate");
  // Whole and fractional rates are both accepted, so 60 and 59.94 are kept. A missing rate or one
  // sent as text gives 0.0, which means unknown and not a real rate.
  const double maximumRefreshRate =
      refresh != display->end() && refresh->is_number() ? refresh->get<double>() : 0.0;
  const auto nativeMember = answer.find("nativeIOS");
  auto evidence = ZYLIOSReceiverEvidence::parse(nativeMember == answer.end() ? std::nullopt
                                                                             : std::optional<Json>(*nativeMember));
  ZYLReceiverCapabilities capabilities(booleanMember(*h264, "supported"), booleanMember(*h264, "p720_30"),
                                       booleanMember(*h264, "p720_60"), booleanMember(*h264, "p1080_30"),
                                       booleanMember(*h264, "p1080_60"), integerMember(*display, "width"),
                                       integerMember(*display, "height"), maximumRefreshRate, std::move(evidence));

  const auto settings = answer.find("streamSettings");
  // The evidence test guards the dereference on the next line, where the codec is compared with
  // the evidence. Settings without evidence are ignored, but an object with a bad value throws and
  // the whole answer is lost, not just playerMedia.
  if (settings == answer.end() || !settings->is_object() || !capabilities.nativeIOS) return capabilities;
  capabilities.playerMedia = readStreamSettings(*settings, *capabilities.nativeIOS);
  return capabilities;
}

void startReceiverCast(const ZYLDiscoveredReceiver& receiver, std::string_view accessCode,
                       std::string_view localDeviceID, std::string_view localDeviceName, std::string_view hostAddress,
                       std::uint16_t port, std::uint64_t transportToken, const ZYLIOSNativeProfile& profile,
                       const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> trustStore,
                       const std::optional<ZYLHostInvitationRequest>& invitation,
                       const ConnectionHandler& connectionHandler) {
  if (!profile.valid() || port == 0 || transportToken == 0 || hostAddress.empty())
    throw ZYLControlError::invalidRequest();

  // The port is a JSON number but the token is decimal text. That keeps all 64 bits for readers
  // that hold numbers as doubles, where 9007199254740993 would turn into 9007199254740992.
  Json body{{"hostAddress", std::string(hostAddress)},
            {"port", port},
            {"clientId", std::string(localDeviceID)},
            {"hostName", platform::graphemePrefix(localDeviceName, kNameCharacters)},
            {"width", profile.profile.width},
            {"height", profile.profile.height},
            {"fps", profile.profile.fps},
            {"scalingMode", "fit"},
            {"mouseMode", "desktopAbsolute"},
            {"touchControlMode", "hidden"},
            {"hostPlatform", "ios"},
            {"videoCodec", rawValue(profile.codec)},
            {"transportToken", std::to_string(transportToken)},
            {"nativeIOS", profile.json()}};
  std::optional<ZYLLocalTrustRecord> localPeer;
  // An invitation without a local pair record is treated like no invitation: its id is not sent
  // and localPeer stays empty. The id has to be added before the request below, which takes the
  // finished body.
  if (invitation && invitation->localPeer) {
    body["hostInvitationId"] = invitation->id;
    localPeer = invitation->localPeer;
  }
  // The response content is dropped; returning without an exception is the success signal.
  receiverRequest(receiver, accessCode, localDeviceID, localDeviceName, "POST", "/v1/zyl-cast", body, identity,
                  std::move(trustStore), localPeer, connectionHandler);
}

void stopReceiver(const ZYLDiscoveredReceiver& receiver, std::string_view accessCode, std::string_view localDeviceID,
                  std::string_view localDeviceName, const ZYLDeviceIdentity& identity,
                  std::shared_ptr<ZYLTrustStore> trustStore, std::optional<std::uint64_t> transportToken,
                  const std::optional<ZYLLocalTrustRecord>& localPeer) {
  Json body{{"clientId", std::string(localDeviceID)}};
  // Written with the same conversion as in startReceiverCast, so both requests carry identical
  // text for one token. Without a token, clientId alone identifies what to stop.
  if (transportToken) body["transportToken"] = std::to_string(*transportToken);
  receiverRequest(receiver, accessCode, localDeviceID, localDeviceName, "POST", "/v1/stop", body, identity,
                  std::move(trustStore), localPeer);
}

ZYLStartCastResult startCast(const ZYLDiscoveredHost& host, std::string_view receiverID, std::string_view receiverName,
                             std::string_view receiverAccessCode, std::string_view launchMode, std::int64_t width,
                             std::int64_t height, std::int64_t framesPerSecond, const ZYLDeviceIdentity& identity,
                             std::shared_ptr<ZYLTrustStore> trustStore) {
  // Both ends of each range are allowed: 320 to 7680 wide, 240 to 4320 high and 1 to 240 fps.
  if (host.mode == "invite" || !isLaunchMode(launchMode) || !validDeviceID(receiverID) || !validName(receiverName) ||
      !validCode(receiverAccessCode) || !within(width, 320, 7680) || !within(height, 240, 4320) ||
      !within(framesPerSecond, 1, 240))
    throw ZYLControlError::invalidRequest();

  // The access code goes out under two member names with the same value; keep them equal when
  // changing either.
  const Json command{{"product", "ZYL Stream Receiver"},
                     {"command", "startCast"},
                     {"protocolVersion", 3},
                     {"accessCode", std::string(receiverAccessCode)},
                     {"receiverAccessCode", std::string(receiverAccessCode)},
                     {"receiverPort", kReceiverStreamPort},
                     {"receiverId", std::string(receiverID)},
                     {"receiverName", platform::graphemePrefix(receiverName, kNameCharacters)},
                     {"launchMode", std::string(launchMode)},
                     {"sessionWidth", width},
                     {"sessionHeight", height},
                     {"sessionFps", framesPerSecond}};
  return startCastResult(hostCommand(host, receiverID, command, kLargestRead, identity, std::move(trustStore)));
}

}  // namespace zyl::core::ZYLControlClient
