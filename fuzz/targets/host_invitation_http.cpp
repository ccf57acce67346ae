// One HTTP request to the host invitation API: the first line and the bytes
// behind it come from the input, read through a scripted connection, against
// a fresh service whose trust check passes or fails as the input says, that
// may hold an invitation of "tv-1" already and may be marked busy. Whatever
// arrives, the service either writes exactly one well-formed reply (status,
// "Connection: close", a length that matches, a JSON object body) or fails
// with the transport's or the API's own error and writes nothing; a refused
// request never reaches the owner. The same bytes, as a JSON body, go
// through the invitation parser, whose every result keeps its bounds.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/scripted_http_connection.hpp"
#include "platform/json.hpp"
#include "stream-core/device-services/host_invitation_service.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;
using zyl::fuzz::ScriptedHttpConnection;
using zyl::platform::Json;

const std::string kPeerKey(64, 'c');
const std::string kStrangerKey(64, 'd');
constexpr std::string_view kPeerID = "tv-1";
constexpr std::string_view kAddress = "192.168.1.20";

struct Device {
  zyl::test::TempKeychain keychain;
  std::shared_ptr<const ZYLDeviceIdentity> identity =
      std::make_shared<const ZYLDeviceIdentity>("fuzz.host", zyl::platform::Keychain(keychain.root()));
  std::shared_ptr<ZYLTrustStore> trust = ZYLTrustStore::create("fuzz.host");

  Device() { trust->trust(trust->inspect("peer", kPeerKey, std::string(kPeerID)), "peer"); }
};

Device& device() {
  static Device shared;
  return shared;
}

// A valid invitation of "tv-1", as its receiver sends it.
const std::string& priorInvitation() {
  static const std::string request = [] {
    const std::string body = Json{{"requestId", "0f1e2d3c-4b5a-4697-8877-665544332211"},
                                  {"receiverId", kPeerID},
                                  {"receiverName", "Ruang Tamu"},
                                  {"receiverPort", 28000},
                                  {"sessionWidth", 1920},
                                  {"sessionHeight", 1080},
                                  {"sessionFps", 60}}
                                 .dump();
    return "X-ZYL-Device-Id: tv-1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  return request;
}

void checkParsed(std::span<const std::uint8_t> bytes) {
  Json body;
  try {
    body = zyl::platform::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  const auto now = std::chrono::system_clock::now();
  const auto request = ZYLHostInvitationService::parseInvitation(body, kPeerID, kAddress, now);
  if (!request) return;
  ZYL_FUZZ_CHECK(request->id.size() == 36);
  for (const char c : request->id) ZYL_FUZZ_CHECK(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  ZYL_FUZZ_CHECK(request->receiverID == kPeerID);
  ZYL_FUZZ_CHECK(!request->receiverName.empty() && request->receiverName.size() <= 120);
  ZYL_FUZZ_CHECK(request->receiverAddress == kAddress && request->receiverPort >= 1);
  ZYL_FUZZ_CHECK(request->width >= 320 && request->width <= 7680);
  ZYL_FUZZ_CHECK(request->height >= 240 && request->height <= 4320);
  ZYL_FUZZ_CHECK(request->framesPerSecond >= 1 && request->framesPerSecond <= 240);
  ZYL_FUZZ_CHECK(request->expiresAt == now + std::chrono::seconds(60) && !request->localPeer);
}

}  // namespace

ZYL_FUZZ_TARGET(host_invitation_http) {
  FuzzInput in(input);
  const std::uint8_t script = in.u8();
  const auto firstLine = in.chunk();
  const auto rest = in.rest();
  checkParsed(rest);

  int invited = 0;
  int withdrawn = 0;
  const auto service = ZYLHostInvitationService::create(
      device().identity, device().trust, "host-studio", "Studio", "ABCD", true, 47000, 47001, true,
      ZYLDeviceCodecProfile{}, std::nullopt, {}, {},
      [&invited](const ZYLHostInvitationRequest&) { ++invited; },
      [&withdrawn](const ZYLHostInvitationRequest&) { ++withdrawn; });
  if ((script & 2) != 0) {
    const auto& prior = priorInvitation();
    ScriptedHttpConnection connection(std::span(reinterpret_cast<const std::uint8_t*>(prior.data()), prior.size()),
                                      kPeerKey, std::string(kAddress));
    const std::string_view line = "POST /v1/host-invite HTTP/1.1";
    service->handleHTTP(zyl::platform::asBytes(line), connection);
    ZYL_FUZZ_CHECK(connection.status == 202 && invited == 1);
    invited = 0;
  }
  service->setBusy((script & 4) != 0);

  ScriptedHttpConnection connection(rest, (script & 1) != 0 ? kStrangerKey : kPeerKey, std::string(kAddress));
  try {
    service->handleHTTP(firstLine, connection);
  } catch (const ZYLSecureTransportError&) {
    ZYL_FUZZ_CHECK(connection.status == 0);
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidRequest && connection.status == 0);
  }
  switch (connection.status) {
    case 0:
    case 400:
    case 403:
    case 404:
    case 409:
    case 422: ZYL_FUZZ_CHECK(invited == 0 && withdrawn == 0); break;
    case 202: ZYL_FUZZ_CHECK(invited == 1 && withdrawn == 0); break;
    case 200: ZYL_FUZZ_CHECK(invited == 0 && withdrawn <= 1); break;
    default: ZYL_FUZZ_CHECK(false);
  }
}
