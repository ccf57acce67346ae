#pragma once
// What a cast to a television receiver decides without talking to anyone:
// whether the receiver speaks our protocol, whether a resolved profile can
// be streamed, who owns the receiver now, the session token and the body
// of "/v1/zyl-cast". Plain functions; callable from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/domain_error.hpp"
#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/service/host_service_error.hpp"
#include "stream-host/service/receiver_answers.hpp"

namespace zyl::host {

inline constexpr std::uint16_t kCastMediaPort = 48300;
inline constexpr std::string_view kCastProduct = "ZYL Stream TV";
inline constexpr std::int64_t kCastProtocolVersion = 2;

// The "ZYLHost" errors of a cast with fixed Indonesian texts (the profile
// rules' errors carry catalog texts and come from castProfileFailure).
namespace CastErrors {
platform::DomainFailure noRoute();                             // 1
platform::DomainFailure incompatible();                        // 3
platform::DomainFailure capabilitiesUnreadable();              // 10
platform::DomainFailure limitation(const std::string& text);   // 11
// A cast whose activity ended or was fenced under it.
smart::ZYLSmartError cancelled();
}  // namespace CastErrors

// Product "ZYL Stream TV" at protocol version 2 exactly.
bool castCompatible(const TVInfo& info);

// What the profile rules ask of this computer.
struct CastProfileSupport {
  std::function<bool(StreamEncoderMode, StreamColorRange)> h264444;  // H.264 4:4:4 encoding confirmed
  std::function<bool()> upscaler;                                    // the spatial upscaler can be made
};

// The first rule the resolved profile breaks ("ZYLHost" 12 to 20 with the
// catalog text in the interface language), or nothing. Support is asked
// only when its rule is reached.
std::optional<platform::DomainFailure> castProfileFailure(const StreamProfile& profile,
                                                          const CastProfileSupport& support);

// The owner check over a "/v1/status" body: receiverBusy naming "activeHost"
// when another client is streaming or starting and no takeover was asked;
// nothing otherwise, also for a body that is not a JSON object.
std::optional<HostServiceError> castOwnerRefusal(platform::ByteView status, std::string_view hostID,
                                                 bool requestTakeover);

// A drawn token as the worker takes it: 0 and 1 become 1.
std::uint64_t castToken(std::uint64_t drawn);

// Spatial upscaling can run here: the upscaler stand-in can be made.
bool spatialUpscalerAvailable();

struct CastBodyValues {
  std::string hostAddress;
  std::string clientID;
  std::string hostName;
  bool gamepadAvailable = false;
  std::uint64_t token = 0;
  bool requestTakeover = false;
};

// The 16 members of "/v1/zyl-cast" for the resolved profile.
platform::Json castRequestBody(const StreamProfile& profile, const CastBodyValues& values);

}  // namespace zyl::host
