// A host's cast request body as the receiver reads it: any bytes, with one
// of a few access codes. The reader never throws, and whatever it accepts
// keeps to every rule a later step relies on.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "stream-core/device-services/receiver_service.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;

bool oneOf(std::string_view text, std::initializer_list<std::string_view> choices) {
  for (const auto choice : choices)
    if (text == choice) return true;
  return false;
}

// Takes only requests the parser accepted; a refusal never gets here. The ranges are inclusive, so
// a width of 320 or 7680 passes while 319 or 7681 fails.
void checkAccepted(const ZYLIncomingStreamRequest& request) {
  ZYL_FUZZ_CHECK(!request.hostAddress.empty());
  ZYL_FUZZ_CHECK(request.enginePort != 0);
  // Text lengths here count bytes, not characters, so a name in a multi-byte encoding reaches its
  // limit with fewer characters.
  ZYL_FUZZ_CHECK(request.clientID.size() >= 3 && request.clientID.size() <= 160);
  ZYL_FUZZ_CHECK(!request.hostName.empty() && request.hostName.size() <= 120);
  ZYL_FUZZ_CHECK(request.width >= 320 && request.width <= 7680);
  ZYL_FUZZ_CHECK(request.height >= 240 && request.height <= 4320);
  ZYL_FUZZ_CHECK(request.framesPerSecond >= 1 && request.framesPerSecond <= 240);
  ZYL_FUZZ_CHECK(oneOf(request.hostPlatform, {"windows", "android", "ios", "linux", "macos"}));
  ZYL_FUZZ_CHECK(oneOf(request.touchControlMode, {"auto", "directTouch", "gamepad", "hybrid", "touchpad", "hidden"}));
  ZYL_FUZZ_CHECK(request.transportToken != 0);
  const bool ios = request.hostPlatform == "ios";
  // Comparing the two booleans checks both directions: an iOS host must bring this record, and any
  // other host must not. The dereference below relies on it.
  ZYL_FUZZ_CHECK(request.nativeIOS.has_value() == ios);
  if (ios) {
    const auto& native = *request.nativeIOS;
    ZYL_FUZZ_CHECK(native.valid());
    ZYL_FUZZ_CHECK(native.profile.width == request.width && native.profile.height == request.height &&
                   native.profile.fps == request.framesPerSecond);
    ZYL_FUZZ_CHECK(request.touchControlMode == "hidden" && !request.hdr && !request.gamepadAvailable);
    // Keeps the top bit clear, so the token also fits a signed 64-bit integer; for other platforms
    // only nonzero is checked.
    ZYL_FUZZ_CHECK(request.transportToken < (std::uint64_t{1} << 63));
  }
}

}  // namespace

ZYL_FUZZ_TARGET(receiver_cast_body) {
  FuzzInput in(input);
  static constexpr std::array<std::string_view, 3> kCodes{"ABCD", "", "abc"};
  // The remainder keeps any byte in range: 4 % 3 = 1 picks the second code.
  const auto code = kCodes[in.u8() % kCodes.size()];
  const auto rest = in.rest();
  const std::string_view body(reinterpret_cast<const char*>(rest.data()), rest.size());
  // Nothing is caught here, so an exception from the parser escapes the target, while an empty
  // result is an ordinary refusal.
  const auto request = ZYLReceiverService::parseSession(body, code);
  if (request) checkAccepted(*request);
}
