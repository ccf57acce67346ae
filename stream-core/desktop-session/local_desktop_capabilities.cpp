// The middle of a session's start: the host's capability document, its two
// interim answers (a Windows sign-in offer and "codec_pending"), and what is
// chosen from it: engine, source, limits, input devices and media.
#include <algorithm>
#include <array>
#include <limits>

#include "platform/main_task.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;
using namespace std::chrono_literals;
namespace wire = ZYLLocalWire;

namespace {

// Bounds the codec_pending loop, not one exchange: it is looked at only after a pause, so a slow
// exchange can run past it.
constexpr auto kCapabilityTime = 12s;
constexpr auto kPendingPause = 250ms;
constexpr std::string_view kHostProduct = "ZYL Stream Host";
constexpr std::int64_t kCapabilityVersion = 5;
constexpr std::int64_t kDesktopVersion = 3;
constexpr std::int64_t kLongestSide = 3840;
// Caps the height limit in negotiate, next to request.shortSide.
constexpr std::int64_t kShortestLongSide = 2160;
constexpr std::int64_t kHighestRate = 100;
constexpr std::uint16_t kAllCodecs = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t kProfileRows = 64;
// The exact member set of a sign-in offer. The value of "status" is not compared in signInOffer,
// since negotiate has matched it before the call.
constexpr std::array<std::string_view, 7> kSignInMembers = {"product",           "protocolVersion", "desktopVersion",
                                                            "command",           "capabilityVersion", "hostId",
                                                            "status"};

// The type test must come first: get_ref throws on a value that is not a string.
bool isText(const Json& value, std::string_view expected) {
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

bool hasStatus(const Json& reply, std::string_view status) { return isText(wire::member(reply, "status"), status); }

// The host's offer to stream its Windows sign-in screen, in its exact form.
bool signInOffer(const Json& reply, const std::string& hostID) {
  // Object keys are unique, so an equal count plus every name present leaves no room for an extra
  // member. It also makes the at() calls below unable to throw.
  if (!reply.is_object() || reply.size() != kSignInMembers.size()) return false;
  for (const std::string_view name : kSignInMembers)
    if (!reply.contains(name)) return false;
  return isText(reply.at("product"), kHostProduct) && isText(reply.at("hostId"), hostID) &&
         isText(reply.at("command"), "connectionCapabilities") &&
         wire::integer(reply.at("protocolVersion")) == kDesktopVersion &&
         wire::integer(reply.at("desktopVersion")) == kDesktopVersion &&
         wire::integer(reply.at("capabilityVersion")) == kCapabilityVersion;
}

// The encoder rows the host offers for the command as sent.
std::vector<ZYLAppleLocalEncoderProfile> encoderProfiles(const Json& reply, const Json& command, bool smart,
                                                         bool automaticResolution) {
  const std::string replyText = reply.dump();
  const std::string commandText = command.dump();
  // The rows are allocated up front for the C call to fill, then cut to the count it reports. A
  // zero result means failure, and no rows are used.
  std::vector<ZYLAppleLocalEncoderProfile> rows(kProfileRows);
  std::size_t count = 0;
  if (zyl_apple_local_encoder_profiles(replyText.data(), replyText.size(), commandText.data(), commandText.size(),
                                       smart ? 1 : 0, automaticResolution ? 1 : 0, rows.data(), rows.size(),
                                       &count) == 0)
    throw ZYLControlError::invalidResponse();
  rows.resize(count);
  return rows;
}

const Json& firstSource(const Json& reply) {
  const Json& desktop = wire::member(reply, "desktop");
  if (!desktop.is_object()) throw ZYLControlError::invalidResponse();
  const Json& sources = wire::member(desktop, "sources");
  // Every source must be an object although only the first is used. The test for an empty array is
  // what makes front() valid.
  if (!sources.is_array() || sources.empty() ||
      !std::all_of(sources.begin(), sources.end(), [](const Json& source) { return source.is_object(); }))
    throw ZYLControlError::invalidResponse();
  // A reference into the reply, which must stay alive and unchanged while it is used; negotiate
  // calls this after its last question.
  return sources.front();
}

}  // namespace

// Asks until the host gives its full document, then derives limits, codecs and input devices from
// it. On the way it may switch the session to Windows sign-in, and the later steps depend on that
// flag. The source is stored only at the end, so a refusal leaves the previous one in place.
ZYLLocalDesktopSession::Negotiation ZYLLocalDesktopSession::negotiate(const StartRequest& request,
                                                                      std::stop_token stop) {
  const auto deadline = platform::monotonicNow() + kCapabilityTime;
  Json command = desktopCommand("connectionCapabilities");
  command.update(Json{{"capabilityVersion", kCapabilityVersion},
                      {"hostId", host_.id},
                      {"sessionWidth", request.effectiveWidth},
                      {"sessionHeight", request.effectiveHeight},
                      {"sessionFps", request.fps},
                      {"bitDepth", 8},
                      {"bitrateMbps", request.commandBitrate},
                      {"lowLatency", true},
                      {"hdr", false},
                      {"chroma444", false},
                      {"codec", "auto"}});
  const ZYLLocalTrustRecord& peer = permission_->peer();
  // Reads the command by reference, so a member added below goes out with the next question. The
  // request is neither initial nor a clean-up, so a closing session ends it.
  const auto ask = [&] { return exchange(command, false, std::nullopt, stop).payload; };

  Json reply = ask();
  for (;;) {
    bool signedIn = false;
    {
      std::lock_guard lock(mutex_);
      // Read anew each round: once the offer has been taken, a second one is not answered again.
      signedIn = state_.windowsSignIn;
    }
    // Only an ordinary, non-resumed start on a Windows host whose pair allows the keyboard may
    // take the offer. In any other case the reply goes on to the checks below as it is.
    if (hasStatus(reply, "windows_sign_in_available") && !signedIn && !firstStream_ && !incoming_ &&
        !request.resume && host_.operatingSystem == "windows" && peer.inputDevices.keyboard &&
        signInOffer(reply, host_.id)) {
      {
        std::lock_guard lock(mutex_);
        state_.windowsSignIn = true;
        // Keyboard only. It must be set before the next question, because envelope sends these
        // devices and exchange refuses a grant that goes beyond them.
        state_.requestedInputs = ZYLLocalInputDevices{false, true, false, false};
      }
      command["windows_sign_in"] = true;
      reply = ask();
    }
    if (!hasStatus(reply, "codec_pending")) break;
    // A pending answer must also name the right product, host and version before it is worth
    // waiting for.
    if (!isText(wire::member(reply, "product"), kHostProduct) || !isText(wire::member(reply, "hostId"), host_.id) ||
        wire::integer(wire::member(reply, "capabilityVersion")) != kCapabilityVersion)
      throw ZYLControlError::invalidResponse();
    // A false result means the stop token ended the pause.
    if (!platform::sleepFor(kPendingPause, stop)) throw platform::CancellationError();
    if (platform::monotonicNow() >= deadline) break;  // the pending answer is read as the full document
    reply = ask();
  }

  const Json& media = wire::member(reply, "media");
  if (!media.is_object()) throw ZYLControlError::invalidResponse();
  const bool smart = isText(wire::member(media, "streamEngine"), "smart");
  const auto profiles = encoderProfiles(reply, command, smart, request.automaticResolution);

  const Json& source = firstSource(reply);
  // A session started from an incoming consent is tied to that consent's source; a different first
  // source makes the consent stale.
  if (incoming_ && !incoming_->source().matches(source)) throw ZYLSecurityError::staleAuthorization();
  const std::int64_t sourceWidth = wire::integer(wire::member(source, "width"));
  const std::int64_t sourceHeight = wire::integer(wire::member(source, "height"));
  // An explicit resolution is compared with the source itself, before the host's limits come in,
  // so this cause gets its own error.
  if (!request.automaticResolution && (sourceWidth < request.width || sourceHeight < request.height))
    throw MediaError::sourceResolutionUnavailable();

  const std::int64_t maxWidth = wire::integer(wire::member(media, "maxWidth"));
  const std::int64_t maxHeight = wire::integer(wire::member(media, "maxHeight"));
  const std::int64_t maxRate = wire::integer(wire::member(media, "maxBitrateMbps"));
  const std::int64_t maxFps = wire::integer(wire::member(media, "maxFps"));
  // The smallest bound wins on each axis. With a request of 2560 by 1440, a host maximum of 1920
  // by 1080 and a 3840 by 2160 source, the limits are 1920 and 1080.
  const std::int64_t widthLimit = std::min({kLongestSide, request.longSide, maxWidth, sourceWidth});
  const std::int64_t heightLimit = std::min({kShortestLongSide, request.shortSide, maxHeight, sourceHeight});
  // A limit below 2 also catches zero and negative numbers from the host. An automatic resolution
  // may shrink to the limits, while an explicit one must fit inside them.
  if (maxFps < request.fps || widthLimit < 2 || heightLimit < 2 ||
      (!request.automaticResolution &&
       (widthLimit < request.effectiveWidth || heightLimit < request.effectiveHeight)))
    throw ZYLControlError::invalidResponse();

  // Without the smart engine or an Android host there is no mask to apply, so all 16 bits stay
  // set.
  std::uint16_t transport = kAllCodecs;
  if (smart) {
    // The smart engine is asked first, so an Android host that uses it never has its rtpCodecMask
    // read.
    transport = smartCodecMask();
    if (transport == 0) throw ZYLControlError::rejected(0, "ZYL Smart Engine unavailable");
  } else if (host_.operatingSystem == "android") {
    const std::int64_t mask = wire::integer(wire::member(media, "rtpCodecMask"));
    // Never narrowed: a mask beyond 16 bits is no mask this host can mean.
    if (mask < 0 || mask > kAllCodecs) throw ZYLControlError::invalidResponse();
    // Lossless after the range check: 65535 is the largest value that gets here.
    transport = static_cast<std::uint16_t>(mask);
  }
  // An automatic resolution passes the limits as the size to choose within, an explicit one its
  // effective size. The rate is capped at 100, so a host maximum of 150 becomes 100 and one of 80
  // stays 80.
  MediaChoice choice = selectMedia(
      profiles, request.evidence, request.fps, request.bitrate, request.codec, transport, smart ? 1 : 0,
      request.automaticResolution ? widthLimit : request.effectiveWidth,
      request.automaticResolution ? heightLimit : request.effectiveHeight, std::min(maxRate, kHighestRate),
      request.automaticResolution, host_.operatingSystem == "windows");

  bool signedIn = false;
  {
    std::lock_guard lock(mutex_);
    signedIn = state_.windowsSignIn;
  }
  const Json& extensions = wire::member(reply, "extensions");
  const Json& scopes = wire::member(extensions, "availableScopes");
  // Smart and sign-in sessions keep the devices they already have. Without the sign-in test, the
  // keyboard-only set from above would be overwritten here.
  if (!smart && host_.operatingSystem == "windows" && !signedIn && extensions.is_object() && scopes.is_object() &&
      wire::flag(wire::member(scopes, "input"))) {
    const bool gamepad = wire::flag(wire::member(extensions, "gamepadAvailable"));
    const ZYLLocalInputDevices wanted =
        firstStream_ ? firstStream_->inputs : ZYLLocalInputDevices{true, true, true, false};
    // A device stays only if it is wanted, available on the peer and allowed for the pair. The
    // gamepad also needs the host's own flag.
    ZYLLocalInputDevices inputs = wanted.intersect(peer.availableInputs.intersect(peer.inputDevices));
    if (!gamepad) inputs.gamepad = false;
    std::lock_guard lock(mutex_);
    state_.requestedInputs = inputs;
  }

  // This text is what accept and acknowledge later hand to the lease parser as the session's
  // source, so its form must stay the one wire::line gives.
  std::string sorted = wire::line(source, kReplyLimit);
  sorted.pop_back();  // the line feed
  {
    std::lock_guard lock(mutex_);
    state_.source = std::move(sorted);
  }
  return {smart, source, std::move(choice)};
}

}  // namespace zyl::core
