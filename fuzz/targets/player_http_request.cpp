// One request to the player's own listener: the first line and the bytes
// behind it come from the input, read through a scripted connection as the
// TLS connection reads them. Whatever arrives, the reader either returns a
// request that keeps the budget (a method and a path without spaces, a body
// that fits beside the head) or fails with the transport's error or
// "invalid_request"; the one reply written after it is well formed.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/scripted_http_connection.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-player/local/desktop_http.hpp"
#include "stream-player/local/player_listener.hpp"

using zyl::fuzz::FuzzInput;
using zyl::fuzz::ScriptedHttpConnection;
namespace http = zyl::player::DesktopHTTP;

ZYL_FUZZ_TARGET(player_http_request) {
  FuzzInput in(input);
  const auto first = in.chunk();
  // The listener's line reader leaves at most this much before the line feed.
  if (first.size() >= http::kBudget) return;
  ScriptedHttpConnection connection(in.rest(), std::string(64, 'c'), "192.168.1.20");
  int status = 409;
  try {
    const http::Request request = http::read(connection, first);
    ZYL_FUZZ_CHECK(!request.method.empty() && request.method.find(' ') == std::string::npos);
    ZYL_FUZZ_CHECK(!request.path.empty() && request.path.find(' ') == std::string::npos);
    // The request line and at least the empty line share the budget.
    ZYL_FUZZ_CHECK(request.body.size() + first.size() + 2 <= http::kBudget);
    status = 200;
  } catch (const zyl::core::ZYLSecureTransportError&) {
  } catch (const zyl::smart::DesktopWire::Failure& failure) {
    ZYL_FUZZ_CHECK(failure == zyl::smart::DesktopWire::Failure::invalid());
  }
  http::reply(connection, status, status == 200 ? zyl::platform::Json{{"status", "ok"}}
                                                : zyl::player::PlayerListener::errorBody());
  ZYL_FUZZ_CHECK(connection.status == status);
}
