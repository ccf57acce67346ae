// Media preparation from the player's streaming preferences: the host's
// snapshot (with the sign-in step and the wait for the host's codec
// checks), the checks against the player's display and the host's source,
// the decoded table, and the engine's choice written into the record.
#include "stream-player/session/media_preparation.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/session/smart_session.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/records/media_error.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/session_texts.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

// How long a host that still checks its codecs is left before it is asked again.
constexpr auto kCodecWait = 250ms;
// Most codec evidence rows a host may offer.
constexpr std::size_t kEvidenceLimit = 64;
// Codec mask bits.
constexpr std::uint16_t kH264 = 2;
// The codec bits are sparse, so they are combined and tested as masks and not counted up.
constexpr std::uint16_t kHEVC = 8;
constexpr std::uint16_t kAV1 = 256;
// 2 | 8 | 256 = 266, which also serves as the upper bound when the host's mask is read.
constexpr std::uint16_t kAllCodecs = kH264 | kHEVC | kAV1;
// The keyboard bit of an input-device mask.
constexpr int kKeyboard = 2;

smart::ZYLSmartError smartError(const char* code) { return smart::ZYLSmartError(code, false, 0); }

// A reply that is no object, or whose status is missing or not a string, gives an empty text.
// Callers can compare the result directly, without checking the shape first.
std::string statusOf(const Json& reply) {
  if (!reply.is_object()) return {};
  const auto status = reply.find("status");
  return status != reply.end() && status->is_string() ? status->get<std::string>() : std::string();
}

// Changes ASCII letters and leaves other bytes as they are, so the result does not depend on the
// locale.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The host's platform: the trust record's, else the computer entry's.
std::string hostPlatform(const DesktopTarget& target) {
  return target.localRecord ? target.localRecord->platform : target.computer.platform;
}

// The common key of the decoder tables, such as 1920x1080@60. The stored masks are looked up with
// the same spelling, so changing the format here would make those lookups miss.
std::string profileKey(std::int64_t width, std::int64_t height, std::int64_t fps) {
  return std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(fps);
}

// Folds the three flags into one mask: H.264 and AV1 without HEVC give 2 | 256 = 258.
std::uint16_t decodedMask(const core::ZYLReceiverMediaCapabilities& decoder) {
  return static_cast<std::uint16_t>((decoder.h264Supported ? kH264 : 0) | (decoder.hevcSupported ? kHEVC : 0) |
                                    (decoder.av1Supported ? kAV1 : 0));
}

// A member missing on both sides counts as a match, and one missing on a single side as a
// difference. The key names differ because the envelope prefixes them.
bool samePair(const Json& envelope, std::string_view envelopeKey, const Json& source, std::string_view sourceKey) {
  const auto mine = envelope.find(envelopeKey);
  const auto theirs = source.find(sourceKey);
  const bool hasMine = mine != envelope.end();
  const bool hasTheirs = theirs != source.end();
  if (!hasMine || !hasTheirs) return hasMine == hasTheirs;
  return *mine == *theirs;
}

}  // namespace

// Size, frame rate and bitrate follow the wanted profile. The rest is fixed: 8-bit colour, no HDR,
// no 4:4:4, low latency, and the codec left open for the later selection.
Json DesktopConnectionCapabilities::request(const std::string& receiver, const std::string& host,
                                            const smart::DesktopMediaProfile& media) {
  Json query = wire::envelope("connectionCapabilities", receiver);
  query["capabilityVersion"] = 5;
  query["hostId"] = host;
  query["sessionWidth"] = media.width;
  query["sessionHeight"] = media.height;
  query["sessionFps"] = media.fps;
  query["bitrateMbps"] = media.bitrateMbps;
  query["bitDepth"] = 8;
  query["lowLatency"] = true;
  query["hdr"] = false;
  query["chroma444"] = false;
  query["codec"] = "auto";
  return query;
}

// Asks for the session's media document and accepts it only if it repeats the chosen profile.
// Without that comparison the record could hold one profile in media and another in smartMedia.
Json DesktopSmartCapabilities::media(const Json& snapshot, const std::string& host,
                                     const smart::DesktopMediaProfile& profile, std::uint16_t mask,
                                     bool windowsSignIn) {
  Json request{{"op", "session_media"},
               {"host", host},
               {"snapshot", snapshot},
               {"profile", profile.json()},
               {"decodeMask", mask}};
  // The member is added only when true, so an ordinary request does not carry it.
  if (windowsSignIn) request["windows_sign_in"] = true;
  Json answer = smart::ZYLSmartJSON::checked(request);
  if (!answer.is_object()) throw DesktopRequestFailure::noProfile();
  // A missing member fails just like a different value.
  const auto same = [&answer](const char* key, const Json& expected) {
    const auto member = answer.find(key);
    return member != answer.end() && *member == expected;
  };
  if (!same("width", profile.width) || !same("height", profile.height) || !same("fps", profile.fps) ||
      !same("bitrate_mbps", profile.bitrateMbps) || !same("codec", profile.codec))
    throw DesktopRequestFailure::noProfile();
  return answer;
}

// Compares the source a host's call named with the one in the fresh snapshot. The generation is
// part of the comparison, so a source that kept its id and size but was renewed still counts as
// changed.
void checkIntentSource(const Json& envelope, const Json& source) {
  if (!envelope.is_object() || !source.is_object() || !samePair(envelope, "sourceId", source, "id") ||
      !samePair(envelope, "sourceGeneration", source, "generation") ||
      !samePair(envelope, "sourceWidth", source, "width") || !samePair(envelope, "sourceHeight", source, "height"))
    throw smartError("source_changed");
}

// An empty result means there is no library at all. chooseTask turns it into mask 0, which leaves
// no codec for the smart engine.
std::optional<std::uint16_t> DesktopSessions::defaultSmartLibrary() {
  if (!smart::ZYLSmartSession::available()) return std::nullopt;
  return smart::ZYLSmartSession::codecMask();
}

DesktopSessions::Task<> DesktopSessions::prepareMedia(Record record, PlayerStreamingPreferences preference,
                                                      std::optional<host::ZYLLocalPending> intent) {
  if (steps.prepareMedia) return steps.prepareMedia(std::move(record), std::move(preference), std::move(intent));
  return prepareTask(weak_from_this(), std::move(record), std::move(preference), std::move(intent));
}

DesktopSessions::Task<> DesktopSessions::chooseMedia(Record record, PlayerStreamingPreferences preference,
                                                     smart::DesktopMediaProfile preferred, Json snapshot,
                                                     std::optional<host::ZYLLocalPending> intent) {
  return chooseTask(weak_from_this(), std::move(record), std::move(preference), std::move(preferred),
                    std::move(snapshot), std::move(intent));
}

// Hands the task a weak pointer and its own copy of the record pointer, so the record outlives the
// request while the sessions may end during it.
DesktopSessions::Task<Json> DesktopSessions::localSnapshot(Record record, smart::DesktopMediaProfile profile) {
  return snapshotTask(weak_from_this(), std::move(record), std::move(profile));
}

namespace {

// The wait for an inspection shows on the computer's row, once.
void tellInspecting(const DesktopSessions& sessions, const DesktopSessions::Context& record) {
  // The callback is copied before the call, so it survives being replaced from within. Saying it
  // once is left to the caller, which keeps the flag.
  const auto report = sessions.changed;
  report(record.target.computer.id, host::ZYLHostRoleText::localizedCopy(kInspectionRunning));
}

}  // namespace

// Chooses who answers whether this device is still checking its decoders. An installed function
// comes first; a supplied decoder provider has nothing to wait for, so the answer is false;
// otherwise the runtime inspection is asked. The result does not refer back to this object, so it
// can run off the main queue.
std::function<bool()> DesktopSessions::ownInspection() const {
  if (codecsInspecting) return codecsInspecting;
  if (decoderCapabilities) return [] { return false; };
  return [] { return host::RuntimeVideoCapabilities::inspectionChecking(); };
}

// Gets a usable snapshot, waits for this device's own decoder check and then chooses. Both waits
// share the record's deadline, so time spent on the host's check shortens what is left for the
// local one.
DesktopSessions::Task<> DesktopSessions::prepareTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                                     PlayerStreamingPreferences preference,
                                                     std::optional<host::ZYLLocalPending> intent) {
  // Looks the sessions up anew through the weak pointer at each use. The bare manager() calls
  // after an await are there for that lookup alone: the sessions or the record may have ended
  // during the suspension.
  auto manager = [&weak, &record] { return liveManager(weak, *record); };
  const PlayerStreamingPreferences::Checked preferred = preference.checked();
  if (!preferred.allowed) throw DesktopRequestFailure::noProfile();

  // A host still checking its codecs is asked again until the answer time runs out.
  std::optional<Json> snapshot;
  bool told = false;
  // With the deadline already past, the loop does not run at all and the missing snapshot is
  // reported as codec_pending.
  while (platform::monotonicNow() < record->deadline) {
    // The task is stored first and awaited in its own statement. Awaiting it in this expression
    // would keep the temporary from manager() alive through the whole suspension.
    Task<Json> asking = manager()->localSnapshot(record, preferred.profile);
    Json reply = co_await asking;
    manager();
    if (statusOf(reply) != "codec_pending") {
      snapshot = std::move(reply);
      break;
    }
    // exchange returns the old value, so the first pass sees false and reports, and later passes
    // see true. The local wait below uses the same flag, so a session that waits for both still
    // reports once.
    if (!std::exchange(told, true)) tellInspecting(*manager(), *record);
    co_await platform::task::sleepFor(kCodecWait);
    manager();
  }
  if (!snapshot) throw smartError("codec_pending");
  // Nor can this device choose before its own decoders are proven.
  const std::function<bool()> inspecting = manager()->ownInspection();
  // The inspection is asked before the clock is read, so a check that has finished is accepted
  // even if the deadline passed in the meantime.
  while (co_await platform::task::offMain(inspecting)) {
    if (!std::exchange(told, true)) tellInspecting(*manager(), *record);
    if (platform::monotonicNow() >= record->deadline) throw smartError("codec_pending");
    co_await platform::task::sleepFor(kCodecWait);
  }

  Task<> choosing = manager()->chooseMedia(record, preference, preferred.profile, std::move(*snapshot), intent);
  co_await choosing;
}

// Turns the snapshot into the record's choice: engine and source, limits, codec mask, decoder
// table, and then the selection itself. Fields are written as the steps succeed, so a failure can
// leave the source and engine set while the media is not.
DesktopSessions::Task<> DesktopSessions::chooseTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                                    PlayerStreamingPreferences preference,
                                                    smart::DesktopMediaProfile preferred, Json snapshot,
                                                    std::optional<host::ZYLLocalPending> intent) {
  auto manager = [&weak, &record] { return liveManager(weak, *record); };
  // The reference stays valid across the awaits because the coroutine holds its own copy of the
  // record pointer.
  Context& context = *record;
  const Json& desktop = wire::dictionary(snapshot, "desktop");
  const Json& media = wire::dictionary(snapshot, "media");
  wire::capabilities(desktop);
  // The engine's check already reported a busy host as such; a snapshot
  // that still says busy contradicts itself.
  if (wire::boolean(desktop, "busy")) throw DesktopRequestFailure::invalidHost();
  const auto sources = desktop.find("sources");
  // The snapshot must name exactly one source. None or several would leave open which one the
  // session is for.
  if (sources == desktop.end() || !sources->is_array() || sources->size() != 1 || !sources->front().is_object())
    throw DesktopRequestFailure::invalidHost();

  const bool internet = context.internet != nullptr;
  const std::string engineWord = wire::text(media, "streamEngine", 128);
  Engine engine = Engine::native;
  if (engineWord == "smart") {
    engine = Engine::smart;
  } else if (engineWord != "native" || internet) {
    throw DesktopRequestFailure::invalidHost();
  }
  // Source and engine are stored first because checkResume reads them from the context it is
  // given.
  context.source = sources->front();
  context.engine = engine;
  manager()->checkResume(context);
  if (intent) checkIntentSource(intent->envelope, context.source);

  const std::int64_t sourceWidth = wire::integer(context.source, "width", 1, 16'384);
  const std::int64_t sourceHeight = wire::integer(context.source, "height", 1, 16'384);
  const std::int64_t maxWidth = wire::integer(media, "maxWidth", 2, 3840);
  const std::int64_t maxHeight = wire::integer(media, "maxHeight", 2, 2160);
  const std::int64_t maxFps = wire::integer(media, "maxFps", 1, 1000);
  const std::int64_t maxBitrate = wire::integer(media, "maxBitrateMbps", 1, 100);
  // The picture can be no larger than the host's limit or the source itself. A 3840 limit with a
  // 1920 wide source gives a ceiling of 1920.
  const std::int64_t widthCeiling = std::min(maxWidth, sourceWidth);
  const std::int64_t heightCeiling = std::min(maxHeight, sourceHeight);

  if (maxFps < preferred.fps) throw smartError("player_media_fps_limit");
  // A 59.94 Hz display still shows 60 frames a second.
  if (context.displayMilliHz + 1000 < preferred.fps * 1000) throw smartError("player_media_display_limit");
  // With "auto" the size is still open, so a ceiling below the preferred size is no error. The
  // table below then simply leaves out the larger profiles.
  if (preference.resolution != "auto" && (widthCeiling < preferred.width || heightCeiling < preferred.height))
    throw smartError("player_media_source_limit");

  const auto hostMask = static_cast<std::uint16_t>(wire::integer(media, "rtpCodecMask", 0, kAllCodecs));
  const std::string platformWord = lowered(hostPlatform(context.target));
  const bool smartEngine = engine == Engine::smart;
  // For a native session the mask starts with all codecs, and only an Android host narrows it
  // here. A smart session takes what both the host and the local library have: host mask 10 and
  // library mask 2 leave 2, H.264.
  std::uint16_t codecMask = kAllCodecs;
  if (smartEngine) {
    // The function is copied out on this side, so the work off the main queue does not touch the
    // sessions.
    const auto probe = [look = manager()->smartLibrary] { return look(); };
    const std::optional<std::uint16_t> library = co_await platform::task::offMain(probe);
    manager();
    codecMask = hostMask & library.value_or(0);
  } else if (platformWord == "android") {
    codecMask = hostMask;
  }

  const Json& evidence = wire::dictionary(snapshot, "codecEvidence");
  const auto profiles = evidence.find("mediaProfiles");
  // The row count is checked before the rows are walked, so a host cannot make the table grow
  // without bound. One row that is not an object rejects the whole list.
  if (profiles == evidence.end() || !profiles->is_array() || profiles->size() > kEvidenceLimit ||
      !std::all_of(profiles->begin(), profiles->end(), [](const Json& entry) { return entry.is_object(); }))
    throw DesktopRequestFailure::noProfile();

  const auto provider = manager()->decoderCapabilities;
  std::map<std::string, std::uint16_t> stored;
  // Without a provider, the stored masks for this engine are read in one go off the main queue,
  // before the loop, which then runs without suspending.
  if (!provider) {
    const auto read = [smartEngine] { return host::RuntimeVideoCapabilities::decoderMasks(smartEngine); };
    stored = co_await platform::task::offMain(read);
    manager();
  }
  std::map<std::string, core::ZYLReceiverMediaCapabilities> decoders;
  Json decoded = Json::object();
  for (const Json& entry : *profiles) {
    const Json& offered = wire::dictionary(entry, "profile");
    const std::int64_t width = wire::integer(offered, "width", 2, 3840);
    const std::int64_t height = wire::integer(offered, "height", 2, 2160);
    const std::int64_t fps = wire::integer(offered, "fps", 1, 1000);
    // Rows for another frame rate or above the ceilings are left out and do not fail the choice.
    // Their numbers have been range-checked by then, so a malformed row is an error even when it
    // would not be used.
    if (fps != preferred.fps || width > widthCeiling || height > heightCeiling) continue;
    const std::string key = profileKey(width, height, fps);
    // The same size and rate may appear in several rows. The decoder is looked up for the first,
    // and the later ones add nothing.
    if (decoders.contains(key)) continue;
    core::ZYLReceiverMediaCapabilities decoder;
    if (provider) {
      decoder = provider(width, height, fps, smartEngine);
    } else {
      const auto found = stored.find(key);
      // A profile without a stored mask is entered with 0, meaning no proven decoder, and not left
      // out of the table.
      const std::uint16_t mask = found != stored.end() ? found->second : 0;
      decoder = core::ZYLReceiverMediaCapabilities((mask & kH264) != 0, (mask & kHEVC) != 0, (mask & kAV1) != 0, false,
                                                   false, width, height, fps, 2, false, true);
    }
    decoded[key] = decodedMask(decoder);
    decoders.emplace(key, decoder);
  }

  // The selection gets the whole evidence list beside the filtered table, and the ceilings instead
  // of the host's raw limits. The display size is rounded to whole pixels, so 1919.6 is passed as
  // 1920.
  const Json selection{{"op", "select_player_media"},
                       {"preference", preference.json()},
                       {"evidence", evidence},
                       {"decoded", decoded},
                       {"codecMask", codecMask},
                       {"detectedEncoders", platformWord == "windows"},
                       {"maxWidth", widthCeiling},
                       {"maxHeight", heightCeiling},
                       {"maxFps", maxFps},
                       {"maxBitrate", maxBitrate},
                       {"smart", smartEngine},
                       {"internet", internet},
                       {"displayMilliHz", context.displayMilliHz},
                       {"displayWidth", std::llround(context.displaySize.width)},
                       {"displayHeight", std::llround(context.displaySize.height)}};
  Json chosen;
  try {
    chosen = smart::ZYLSmartJSON::checked(selection);
  } catch (const smart::ZYLSmartError& failure) {
    // The bitrate limit keeps its own error, since that one can name the limit from the
    // preferences. Other failures of the selection are reported as an unverified profile.
    if (failure.code() == "player_media_bitrate_limit") throw MediaError::bitrateLimit(preference.bitrateLimitMbps);
    throw smartError("player_media_profile_unverified");
  } catch (const std::exception&) {
    throw smartError("player_media_profile_unverified");
  }
  if (!chosen.is_object()) throw smartError("player_media_profile_unverified");

  const smart::DesktopMediaProfile profile(chosen);
  // The chosen profile is looked up in the table built above. If it is not there, the decoder is
  // left empty and not guessed.
  const auto decoder = decoders.find(profileKey(profile.width, profile.height, profile.fps));
  context.decoder = decoder != decoders.end() ? std::optional(decoder->second) : std::nullopt;
  context.media = profile;
  if (smartEngine) {
    // Runs after the profile is fixed, because the answer must repeat it, and uses the narrowed
    // codec mask instead of the host's.
    context.smartMedia =
        DesktopSmartCapabilities::media(snapshot, context.target.hostID, profile, codecMask, context.windowsSignIn);
  }

  // The extras are read last, so a failed choice leaves the record's earlier values for them in
  // place.
  const host::ExtensionWire::Offer offer = host::ExtensionWire::extensions(wire::dictionary(snapshot, "extensions"));
  context.availableExtras = offer.scopes;
  context.extensionPort = offer.port;
  context.gamepadAvailable = offer.gamepadAvailable;
}

// Asks the host once, and a second time if it is locked and offers its sign-in screen. Both
// requests use the same query; the second differs by the windows_sign_in member.
DesktopSessions::Task<Json> DesktopSessions::snapshotTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                                          smart::DesktopMediaProfile profile) {
  auto manager = [&weak, &record] { return liveManager(weak, *record); };
  Context& context = *record;
  Json query = DesktopConnectionCapabilities::request(context.target.localID, context.target.hostID, profile);
  if (context.windowsSignIn) query["windows_sign_in"] = true;
  Task<Json> exchange = manager()->control(record, query, std::nullopt);
  Json reply = co_await exchange;
  manager();

  // A locked Windows host offers its sign-in screen to a player it lets type.
  const auto& trust = context.target.localRecord;
  // The switch to sign-in needs a local session with no resume source and an empty local intent,
  // and a trusted Windows host that grants the keyboard. An inputDevices value of 5 lacks bit 2
  // and does not qualify, while 7 does.
  if (statusOf(reply) == "windows_sign_in_available" && !context.windowsSignIn && !context.internet &&
      !context.target.resumeSource && context.localIntent.empty() && trust && trust->platform == "windows" &&
      (trust->inputDevices & kKeyboard) != 0) {
    bool signIn = false;
    try {
      // The check is expected to throw here. Its error with the matching code confirms the offer,
      // and a different error is passed on. The flag carries the result out because the second
      // request cannot be awaited inside the handler.
      checkSnapshot(reply, context.target.hostID, false);
    } catch (const smart::ZYLSmartError& failure) {
      if (failure.code() != "windows_sign_in_available") throw;
      signIn = true;
    }
    if (signIn) {
      // Stored in the record, so when prepareTask asks again after codec_pending the new query
      // starts as a sign-in request and does not go through this switch a second time.
      context.windowsSignIn = true;
      // Keyboard alone is what SessionLease::accept later requires of an approved sign-in lease.
      context.grantedInputs = kKeyboard;
      query["windows_sign_in"] = true;
      Task<Json> again = manager()->control(record, query, std::nullopt);
      reply = co_await again;
      manager();
    }
  }
  // Returned before the full check, because prepareTask handles this status by waiting and asking
  // again.
  if (statusOf(reply) == "codec_pending") co_return reply;
  checkSnapshot(reply, context.target.hostID, context.windowsSignIn);
  co_return reply;
}

}  // namespace zyl::player
