#include "stream-host/secure-control/local_exchange.hpp"

#include <chrono>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/local_ipv4_address.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tls_connection.hpp"

namespace zyl::host {
namespace {

using platform::Json;

constexpr auto kStepTime = std::chrono::seconds(6);
// Both the envelope and the reply line.
constexpr std::size_t kLineLimit = 16'384;

[[noreturn]] void requestEnded() { throw smart::ZYLSmartError("request_ended", false, 0); }

std::string_view textOf(const platform::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Json ZYLLocalExchange(std::string_view address, std::uint16_t port, Json envelope,
                      const std::optional<std::string>& pin, const smart::ZYLSmartFence& fence) {
  if (!fence.current()) requestEnded();
  if (!localIPv4Address(address)) requestEnded();

  // Dialled without the pin: the key is compared once the handshake is done,
  // so another key is identityChanged (not a refused handshake), and still
  // nothing is sent to that peer. The destructor closes the connection on
  // every exit.
  ZYLTLSConnection connection(std::string(address), port, std::nullopt);
  connection.start(kStepTime);
  const auto peerKey = connection.peerFingerprint();
  if (!fence.current() || !peerKey || (pin && *peerKey != *pin)) throw ZYLSecureControlError::identityChanged();

  if (envelope.is_object()) envelope["targetKey"] = *peerKey;
  smart::ZYLSmartJSON::checked(Json{{"op", "local_envelope"}, {"value", envelope}});
  auto line = smart::DesktopWire::encode(envelope, kLineLimit);
  line.push_back('\n');
  connection.send(platform::asBytes(line), kStepTime);

  const Json reply = smart::DesktopWire::object(textOf(connection.readLine(kLineLimit, kStepTime)), kLineLimit);
  const auto& identity = ZYLDeviceIdentity::loaded();
  smart::ZYLSmartJSON::checked(Json{{"op", "local_reply"},
                                    {"value", reply},
                                    {"request", envelope},
                                    {"initiatorKey", identity.publicKeyHash()},
                                    {"targetKey", *peerKey}});
  if (!fence.current()) requestEnded();
  connection.cancel();
  return reply;
}

}  // namespace zyl::host
