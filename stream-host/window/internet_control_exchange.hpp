#pragma once
// One player's request over an internet control stream, answered by the
// host service: pinned TLS as the server, one line in, one line out, and a
// pair check with the route's broker the first time a desktop request is
// left waiting on a route without a stream intent. Blocking: run it on a
// worker, never on the main thread. Every failure closes the channel and
// the stream; nothing stays open after it returns.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/json.hpp"
#include "smart-client/streams/smart_byte_stream.hpp"
#include "smart-client/streams/smart_tls_identity.hpp"
#include "stream-host/service/host_service_api.hpp"

namespace zyl::host {

// What the exchange needs of its route.
struct InternetControlRoute {
  std::string access;
  std::string peerKey;  // the player's certificate fingerprint
  // A pair check is due for the request (decided under the route's lock).
  std::function<bool(const std::string& request)> presentOnce;
  // The route's broker's answer to one command; throws.
  std::function<platform::Json(const platform::Json& command)> callBroker;
};

struct InternetControlExchange {
  // The request line and the reply line are each at most this long.
  static constexpr std::int64_t kLargestLine = 65'536;

  std::shared_ptr<smart::ZYLSmartByteStream> stream;
  InternetControlRoute route;
  // The host's TLS identity; throws when it is not available.
  std::function<const smart::ZYLSmartTLSIdentity&()> identity;
  // The host service's handler of the request.
  std::function<HostServiceApi::InternetReply(const platform::Json& request)> control;
  // A silent player loses the stream after this long in the handshake, and
  // again while its request line is due.
  std::chrono::nanoseconds stepBound = std::chrono::seconds(10);
};

void serveInternetControl(const InternetControlExchange& exchange);

}  // namespace zyl::host
