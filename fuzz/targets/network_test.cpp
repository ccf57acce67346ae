// The network test's answers: the desktop host's reply line announcing the
// payload (read as the control client reads it, then validated), and a
// phone host's whole HTTP response with its payload. The input's first
// bytes choose the reader and the length the receiver asked for.
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/control/network_measurement.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace {

using namespace zyl::core;
using namespace zyl::core::ZYLControlClient;
using zyl::platform::Json;

void replyLine(std::int64_t expected, std::span<const std::uint8_t> text) {
  Json reply;
  try {
    reply = replyObject({reinterpret_cast<const char*>(text.data()), text.size()});
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
    return;
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  try {
    validateNetworkTest(reply, expected);
    ZYL_FUZZ_CHECK(reply.at("contentLength").is_number_integer() && reply.at("contentLength") == expected);
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
    ZYL_FUZZ_CHECK(!reply.contains("contentLength") || reply.at("contentLength") != expected ||
                   !reply.at("contentLength").is_number_integer());
  }
}

void response(std::int64_t expected, std::span<const std::uint8_t> data) {
  try {
    const auto parsed = parseNetworkTestResponse(data, expected);
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    ZYL_FUZZ_CHECK(text.starts_with("HTTP/1."));
    // The body is exactly the announced payload, after the first blank line.
    ZYL_FUZZ_CHECK(parsed.body.size() == static_cast<std::size_t>(expected));
    const auto headerEnd = text.find("\r\n\r\n");
    ZYL_FUZZ_CHECK(headerEnd != std::string_view::npos && headerEnd + 4 + parsed.body.size() == data.size());
    ZYL_FUZZ_CHECK(std::equal(parsed.body.begin(), parsed.body.end(), data.begin() + static_cast<std::ptrdiff_t>(headerEnd + 4)));
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
  }
}

}  // namespace

ZYL_FUZZ_TARGET(network_test) {
  zyl::fuzz::FuzzInput in(input);
  const bool line = in.flag();
  // Small payloads, and now and then the largest a receiver asks for.
  const std::uint16_t length = in.u16();
  const std::int64_t expected = length == 0xFFFF ? kLargestNetworkTest : length % 1024;
  if (line) {
    replyLine(expected, in.rest());
  } else {
    response(expected, in.rest());
  }
}
