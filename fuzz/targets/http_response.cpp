// Whole HTTP/1.x responses as a receiver's control API sends them, then the
// JSON body of the accepted ones as the control client decodes it.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/control/control_client.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/control/impl/control_exchange.hpp"

namespace {

using namespace zyl::core;
namespace platform = zyl::platform;

void decodeBody(const ZYLControlResponse& response) {
  try {
    const platform::Json object = ZYLControlClient::decodeJSON(response);
    ZYL_FUZZ_CHECK(object.is_object());
    ZYL_FUZZ_CHECK(platform::parseJson(platform::writeJsonSorted(object)) == object);
    ZYL_FUZZ_CHECK(response.json().size() == object.size());
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
  } catch (const platform::JsonError&) {
  }
}

}  // namespace

ZYL_FUZZ_TARGET(http_response) {
  ZYLControlResponse response;
  try {
    response = ZYLControlClient::parseHTTPResponse(input);
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
    return;
  }
  // The body is every byte after the first blank line.
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const auto headEnd = text.find("\r\n\r\n");
  ZYL_FUZZ_CHECK(headEnd != std::string_view::npos);
  ZYL_FUZZ_CHECK(response.body.size() == input.size() - headEnd - 4);
  ZYL_FUZZ_CHECK(std::equal(response.body.begin(), response.body.end(), input.begin() + headEnd + 4));

  // The same status and body written the plain way read back alike.
  std::string again = "HTTP/1.1 " + std::to_string(response.status) + " Reason\r\nContent-Length: " +
                      std::to_string(response.body.size()) + "\r\n\r\n";
  again.append(response.body.begin(), response.body.end());
  const auto bytes = platform::asBytes(again);
  ZYL_FUZZ_CHECK(ZYLControlClient::parseHTTPResponse(bytes) == response);

  decodeBody(response);
}
