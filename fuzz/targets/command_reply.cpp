// One-line JSON replies of a desktop host's command port, read as the
// control client reads them: the line as a JSON value, then the Steam
// artwork reply.
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "platform/base64.hpp"
#include "platform/json.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/control/steam_library.hpp"

namespace {

using namespace zyl::core;
namespace platform = zyl::platform;

}  // namespace

ZYL_FUZZ_TARGET(command_reply) {
  const std::string_view line(reinterpret_cast<const char*>(input.data()), input.size());
  platform::Json reply;
  try {
    reply = platform::parseJson(line);
  } catch (const platform::JsonError&) {
    return;
  }
  // Whatever parses writes out as text that parses to the same value.
  ZYL_FUZZ_CHECK(platform::parseJson(platform::writeJsonSorted(reply)) == reply);

  try {
    const auto image = ZYLControlClient::decodeSteamArtwork(reply);
    const auto& status = reply.at("status");
    ZYL_FUZZ_CHECK(status.is_string());
    if (!image) {
      ZYL_FUZZ_CHECK(status.get<std::string>() != "ok");
      return;
    }
    ZYL_FUZZ_CHECK(status.get<std::string>() == "ok");
    ZYL_FUZZ_CHECK(!image->empty() && image->size() <= 600'000);
    // Strict Base64 has one spelling per image.
    ZYL_FUZZ_CHECK(platform::base64Encode(*image) == reply.at("image").get<std::string>());
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
  }
}
