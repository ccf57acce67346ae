// The start of a local desktop session: the caller's wishes checked against
// this device, the capability negotiation, the session request and the wait
// for the host user's decision.
#include <algorithm>
#include <array>

#include "platform/main_task.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;
using namespace std::chrono_literals;
namespace wire = ZYLLocalWire;

namespace {

// The wait allows at most 240 pauses of 250 ms, and fewer in practice because each status request
// takes time as well.
constexpr auto kApprovalTime = 60s;
constexpr auto kApprovalPoll = 250ms;
constexpr std::int64_t kLongestSide = 3840;
constexpr std::int64_t kShortestLongSide = 2160;
constexpr std::int64_t kLowestFps = 24;
constexpr std::int64_t kHighestFps = 120;
// An exclusive bound: 2 is refused and 3 is the lowest bitrate accepted. The highest, 100, is
// inclusive.
constexpr std::int64_t kLowestBitrate = 2;
constexpr std::int64_t kHighestBitrate = 100;
constexpr std::int64_t kMegabit = 1'000'000;
constexpr std::size_t kGenerationLength = 32;
constexpr std::array<std::string_view, 4> kCodecs = {"auto", "h264", "hevc", "av1"};

// Rounds down to an even number, so 1179 becomes 1178.
std::int64_t even(std::int64_t value) { return value - value % 2; }

bool anyDevice(const ZYLLocalInputDevices& devices) { return !(devices == ZYLLocalInputDevices{}); }

// The twelve-key media document of a smart session.
Json smartMedia(const ZYLLocalDesktopSession::MediaChoice& choice, std::int64_t fps) {
  // Size and bitrate come from the negotiated choice, not from the caller's wishes. The division
  // drops fractions: 20,500,000 bit/s is sent as 20.
  const ZYLCodecProfile& profile = choice.media.profile;
  return {{"width", profile.width},
          {"height", profile.height},
          {"fps", fps},
          {"fps_mode", "normal"},
          {"bitrate_mbps", profile.bitrate / kMegabit},
          {"codec", choice.name},
          {"codec_profile", choice.name == "h264" ? "high" : "main"},
          {"bit_depth", 8},
          {"chroma", "420"},
          {"audio_codec", "opus"},
          {"audio_channels", 2},
          {"audio_sample_rate", 48000}};
}

}  // namespace

// Runs in a fixed order: check the wishes, negotiate, send the request, poll until the host user
// decides, then assemble the media from the approved lease. The mutex is held only for short reads
// and writes, so a stop can begin during any wait; checkOpen() therefore follows the waits.
ZYLLocalDesktopMedia ZYLLocalDesktopSession::start(std::int64_t width, std::int64_t height, std::int64_t fps,
                                                   std::optional<std::int64_t> bitrate, std::string_view codec,
                                                   bool automaticResolution,
                                                   const ZYLReceiverMediaCapabilities& decoder,
                                                   std::optional<UnlockedSession> resume, std::stop_token stop) {
  StartRequest request;
  request.width = width;
  request.height = height;
  // Sorting the sides makes the display's orientation irrelevant: 1170 x 2532 gives 2532 and 1170.
  request.longSide = std::max(decoder.displayWidth, decoder.displayHeight);
  request.shortSide = std::min(decoder.displayWidth, decoder.displayHeight);
  // Each automatic side is limited on its own: a 3840 x 2400 display gives 3840 x 2160, and a long
  // side of 2533 gives 2532.
  request.effectiveWidth =
      automaticResolution ? (request.longSide >= kLongestSide ? kLongestSide : even(request.longSide)) : width;
  request.effectiveHeight = automaticResolution ? even(std::min(request.shortSide, kShortestLongSide)) : height;
  request.fps = fps;
  request.bitrate = bitrate;
  request.codec = std::string(codec);
  request.automaticResolution = automaticResolution;
  request.resume = resume.has_value();

  {
    std::lock_guard lock(mutex_);
    // A recorded source shows that an earlier start got as far as choosing one, so a repeat is
    // refused even if no request was sent.
    if (state_.submitted || !state_.source.empty()) throw ZYLControlError::invalidRequest();
  }
  // The long side is compared with the width. On a 2532 x 1170 display 1920 x 1080 passes, but
  // 1080 x 1920 fails because 1170 is less than 1920. These bounds also keep the unsigned casts
  // below within range.
  if (request.effectiveWidth < 2 || request.effectiveWidth > kLongestSide || request.effectiveHeight < 2 ||
      request.effectiveHeight > kShortestLongSide || fps < kLowestFps || fps > kHighestFps ||
      std::find(kCodecs.begin(), kCodecs.end(), codec) == kCodecs.end() ||
      request.longSide < request.effectiveWidth || request.shortSide < request.effectiveHeight ||
      decoder.maximumRefreshRate < fps)
    throw ZYLControlError::invalidRequest();
  request.evidence = decodeEvidence();
  if (request.evidence.empty()) throw ZYLControlError::invalidRequest();

  // The automatic value fills only commandBitrate; request.bitrate stays empty, so negotiate() can
  // still tell automatic from a chosen bitrate.
  if (!bitrate) {
    request.commandBitrate =
        zyl_apple_local_bitrate(static_cast<std::uint32_t>(request.effectiveWidth),
                                static_cast<std::uint32_t>(request.effectiveHeight), static_cast<std::uint32_t>(fps));
  } else if (*bitrate <= kLowestBitrate) {
    throw MediaError::minimumBitrate();
  } else if (*bitrate > kHighestBitrate) {
    throw ZYLControlError::invalidRequest();
  } else {
    request.commandBitrate = *bitrate;
  }

  const Negotiation negotiation = negotiate(request, stop);
  const MediaChoice& choice = negotiation.choice;
  bool signIn = false;
  ZYLLocalInputDevices requested;
  {
    std::lock_guard lock(mutex_);
    // Can be tested only after negotiation, when the source and engine are known. The source is
    // compared byte for byte, so any difference in its JSON refuses the resume.
    if (resume && (resume->first != state_.source || resume->second != negotiation.smart))
      throw ZYLSecurityError::staleAuthorization();
    signIn = state_.windowsSignIn;
    requested = state_.requestedInputs;
  }

  const ZYLCodecProfile& picture = choice.media.profile;
  Json document = desktopCommand("requestSession");
  // A sign-in session asks for no audio, and input is asked for only when at least one device was
  // requested.
  document.update(Json{
      {"receiverName", localName_},
      {"clientRequestId", clientID_},
      {"sourceId", "default"},
      {"sourceGeneration", wire::hex(wire::member(negotiation.source, "generation"), kGenerationLength)},
      {"scopes", {{"video", true}, {"audio", !signIn}, {"input", anyDevice(requested)}}},
      {"media",
       {{"width", picture.width},
        {"height", picture.height},
        {"fps", fps},
        {"bitrateMbps", picture.bitrate / kMegabit},
        {"fpsMode", "normal"},
        {"codec", choice.name}}}});
  if (signIn) document["windows_sign_in"] = true;
  // The profile is stored before the request goes out, so it is in place when the reply is
  // handled. The lock ends with this block, before checkOpen() runs.
  if (negotiation.smart) {
    Json profile = smartMedia(choice, fps);
    document["localEngine"] = "smart";
    document["smartMedia"] = profile;
    std::lock_guard lock(mutex_);
    state_.smartProfile = std::move(profile);
  }

  checkOpen(stop);
  {
    // In flight until its reply was handled, on every path.
    struct InFlight {
      ZYLLocalDesktopSession& session;
      explicit InFlight(ZYLLocalDesktopSession& s) : session(s) {
        std::lock_guard lock(session.mutex_);
        session.state_.submissionInFlight = true;
      }
      // Runs on exceptions too. On the busy path the inner lock is destroyed first during
      // unwinding, so taking the mutex here does not deadlock.
      ~InFlight() {
        std::lock_guard lock(session.mutex_);
        session.state_.submissionInFlight = false;
      }
    } const inFlight(*this);
    const Reply reply = exchange(document, true, std::nullopt, stop);
    if (ZYLLocalDesktopLease::busyReply(reply.payload)) {
      std::lock_guard lock(mutex_);
      // A busy host took on no session, so the request no longer counts as submitted.
      state_.submitted = false;
      throw ZYLControlError::rejected(0, "busy");
    }
    // Runs while the request still counts as in flight, so there is no gap between that flag
    // clearing and the lease being stored.
    accept(reply);
  }

  // The time starts after the reply, so connecting and sending do not shorten the user's time to
  // decide.
  const auto deadline = platform::monotonicNow() + kApprovalTime;
  const auto pending = [this] {
    std::lock_guard lock(mutex_);
    return state_.lease && state_.lease->status == "pending";
  };
  // A lease that is approved at once skips the loop, and a missing lease ends it.
  while (pending() && platform::monotonicNow() < deadline) {
    if (!platform::sleepFor(kApprovalPoll, stop)) throw platform::CancellationError();
    checkOpen(stop);
    queryStatus(std::nullopt, stop);
  }
  checkOpen(stop);

  std::optional<ZYLLocalDesktopLease> lease;
  ZYLLocalInputDevices granted;
  std::optional<Json> profile;
  std::string route;
  {
    // One lock for these copies keeps the lease, the grants and the profile from the same moment.
    std::lock_guard lock(mutex_);
    lease = state_.lease;
    granted = state_.grantedInputs;
    profile = state_.smartProfile;
    route = state_.route;
  }
  if (!lease) throw ZYLControlError::rejected(0, "expired");
  // A request still undecided after 60 s ends here as well, rejected with the reason "pending".
  if (lease->status != "approved") throw ZYLControlError::rejected(0, lease->status);

  ZYLLocalDesktopMedia media;
  // Only a smart session has a profile; otherwise media.smart keeps its default.
  if (profile) media.smart = smartSetup(*profile, *lease, negotiation.source);
  media.request.hostAddress = route;
  media.request.enginePort = lease->port;
  // This field takes the host's id, not the session's own clientID_.
  media.request.clientID = host_.id;
  media.request.hostName = host_.name;
  media.request.width = picture.width;
  media.request.height = picture.height;
  media.request.framesPerSecond = fps;
  media.request.hdr = false;
  // Follows what the host granted rather than what was requested: without the mouse the touch
  // controls are hidden.
  media.request.touchControlMode = granted.mouse ? "touchpad" : "hidden";
  media.request.gamepadAvailable = granted.gamepad;
  media.request.hostPlatform = host_.operatingSystem;
  media.request.transportToken = lease->token;
  media.request.nativeIOS = std::nullopt;
  // Shared with the session, so fence() also closes the permission that the media holds.
  media.permission = permission_;
  media.codec = static_cast<std::uint8_t>(choice.media.codec);
  media.inputs = granted;
  media.keyboardOnly = signIn;
  return media;
}

}  // namespace zyl::core
