// A receiver's answer to GET "/v1/capabilities", from the HTTP body on: the
// body as the control client decodes it, then the capabilities read from
// it. Only the two required objects and the stream settings may refuse an
// answer; whatever is accepted keeps the settings in range and, written
// back as an answer, reads as the same capabilities.
#include <optional>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/control/control_response.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/control/impl/receiver_capabilities_answer.hpp"
#include "stream-core/protocol/ios_receiver_evidence.hpp"

namespace {

using namespace zyl::core;
namespace platform = zyl::platform;
using platform::Json;
using Case = ZYLControlError::Case;

bool isObjectMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_object();
}

// What a receiver with exactly these capabilities answers.
Json answerFor(const ZYLReceiverCapabilities& capabilities) {
  Json answer{{"h264",
               {{"supported", capabilities.h264Supported},
                {"p720_30", capabilities.supports720p30},
                {"p720_60", capabilities.supports720p60},
                {"p1080_30", capabilities.supports1080p30},
                {"p1080_60", capabilities.supports1080p60}}},
              {"display",
               {{"width", capabilities.displayWidth},
                {"height", capabilities.displayHeight},
                {"maxRefreshRate", capabilities.maximumRefreshRate}}}};
  if (capabilities.nativeIOS) answer["nativeIOS"] = capabilities.nativeIOS->json();
  if (capabilities.playerMedia) answer["streamSettings"] = capabilities.playerMedia->json();
  return answer;
}

void checkSettings(const ZYLReceiverStreamingSettings& settings, const ZYLIOSReceiverEvidence& evidence) {
  ZYL_FUZZ_CHECK(settings.width >= 2 && settings.width <= 3840);
  ZYL_FUZZ_CHECK(settings.height >= 2 && settings.height <= 2160);
  ZYL_FUZZ_CHECK(settings.framesPerSecond >= 24 && settings.framesPerSecond <= 120);
  ZYL_FUZZ_CHECK(settings.bitrateMbps >= 3 && settings.bitrateMbps <= 100);
  ZYL_FUZZ_CHECK(settings.codec == evidence.selectedCodec);
  // What a phone host cannot honour is fixed, whatever the receiver asked.
  ZYL_FUZZ_CHECK(!settings.hdr && !settings.fullRange && !settings.stretch && !settings.playAudioOnComputer &&
                 !settings.desktopMouse);
  ZYL_FUZZ_CHECK(settings.audioChannels == 2 && settings.touchscreenTrackpad && settings.framePacing == "latency");
}

std::optional<ZYLReceiverCapabilities> reread(const ZYLReceiverCapabilities& capabilities) {
  try {
    return ZYLControlClient::readReceiverCapabilities(
        platform::parseJson(platform::writeJsonSorted(answerFor(capabilities))));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

ZYL_FUZZ_TARGET(receiver_capabilities) {
  ZYLControlResponse response;
  response.status = 200;
  response.body.assign(input.begin(), input.end());
  Json answer;
  try {
    answer = ZYLControlClient::decodeJSON(response);
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == Case::invalidResponse || error.kind() == Case::responseTooLarge);
    return;
  } catch (const platform::JsonError&) {
    return;
  }

  const bool shaped = isObjectMember(answer, "h264") && isObjectMember(answer, "display");
  const auto nativeMember = answer.find("nativeIOS");
  const auto evidence =
      ZYLIOSReceiverEvidence::parse(nativeMember == answer.end() ? std::nullopt : std::optional<Json>(*nativeMember));
  const bool settingsRead = evidence && isObjectMember(answer, "streamSettings");

  std::optional<ZYLReceiverCapabilities> capabilities;
  try {
    capabilities = ZYLControlClient::readReceiverCapabilities(answer);
  } catch (const ZYLControlError& error) {
    if (!shaped) {
      ZYL_FUZZ_CHECK(error.kind() == Case::invalidResponse);
    } else {
      ZYL_FUZZ_CHECK(settingsRead);
      ZYL_FUZZ_CHECK(error.kind() == Case::invalidResponse || error.kind() == Case::invalidRequest);
    }
    return;
  }
  ZYL_FUZZ_CHECK(shaped);
  // The evidence is stored as its own reader read it; settings need it.
  ZYL_FUZZ_CHECK(capabilities->nativeIOS == evidence);
  ZYL_FUZZ_CHECK(capabilities->playerMedia.has_value() == settingsRead);
  if (capabilities->playerMedia) checkSettings(*capabilities->playerMedia, *evidence);

  ZYL_FUZZ_CHECK(reread(*capabilities) == capabilities);
}
