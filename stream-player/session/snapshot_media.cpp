// Media for a request without streaming preferences: the host's snapshot,
// the requested profile capped to the source and the host's ceilings, and
// the engine's "session_media" answer written into the record.
#include <algorithm>

#include "codec-preparation/video_decode_session.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/media_preparation.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;

namespace {

// The codecs this player decodes: the codec layer's decoders are its
// hardware path.
std::uint16_t playerDecodeMask() {
  // Each codec has its own bit, so H.264 and HEVC without AV1 give 2 + 8 = 10. The cast is needed
  // because the conditionals add up to an int.
  return static_cast<std::uint16_t>((codec::decoderAvailable(codec::SessionCodec::h264) ? 2 : 0) |
                                    (codec::decoderAvailable(codec::SessionCodec::hevc) ? 8 : 0) |
                                    (codec::decoderAvailable(codec::SessionCodec::av1) ? 256 : 0));
}

}  // namespace

DesktopSessions::Task<> DesktopSessions::snapshotMedia(Record record, smart::DesktopMediaProfile profile,
                                                       std::optional<host::ZYLLocalPending> intent) {
  // A test can replace the whole step through the hook; otherwise the task gets a weak pointer, so
  // a waiting task does not keep the manager alive.
  if (steps.snapshotMedia) return steps.snapshotMedia(std::move(record), std::move(profile), std::move(intent));
  return snapshotMediaTask(weak_from_this(), std::move(record), std::move(profile), std::move(intent));
}

DesktopSessions::Task<> DesktopSessions::snapshotChoice(Record record, Json snapshot,
                                                        smart::DesktopMediaProfile requested,
                                                        std::optional<host::ZYLLocalPending> intent) {
  return choiceTask(weak_from_this(), std::move(record), std::move(snapshot), std::move(requested), std::move(intent));
}

DesktopSessions::Task<> DesktopSessions::snapshotMediaTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                                           smart::DesktopMediaProfile profile,
                                                           std::optional<host::ZYLLocalPending> intent) {
  // The manager is looked up anew for each step, because it may have gone or the record may have
  // ended during a wait.
  auto manager = [&weak, &record] { return liveManager(weak, *record); };
  // The task is named first so that what manager() returned is destroyed at the semicolon and is
  // not held across the co_await.
  Task<Json> asking = manager()->localSnapshot(record, profile);
  Json snapshot = co_await asking;
  Task<> choosing = manager()->snapshotChoice(record, std::move(snapshot), profile, std::move(intent));
  co_await choosing;
}

DesktopSessions::Task<> DesktopSessions::choiceTask(std::weak_ptr<DesktopSessions> weak, Record record, Json snapshot,
                                                    smart::DesktopMediaProfile requested,
                                                    std::optional<host::ZYLLocalPending> intent) {
  auto manager = [&weak, &record] { return liveManager(weak, *record); };
  Context& context = *record;
  const Json& desktop = wire::dictionary(snapshot, "desktop");
  const Json& media = wire::dictionary(snapshot, "media");
  const bool busy = wire::boolean(desktop, "busy");
  const auto sources = desktop.find("sources");
  // Exactly one source is accepted: an empty list, two sources or a single non-object end as an
  // invalid host, and so does a busy desktop.
  if (busy || sources == desktop.end() || !sources->is_array() || sources->size() != 1 ||
      !sources->front().is_object())
    throw DesktopRequestFailure::invalidHost();

  // The engine goes into the record before the later steps that can throw, so a failure there
  // already knows which engine it concerns.
  const std::string engineWord = wire::text(media, "streamEngine", 128);
  if (engineWord == "smart") {
    context.engine = Engine::smart;
  } else if (engineWord == "native") {
    context.engine = Engine::native;
  } else {
    throw DesktopRequestFailure::invalidHost();
  }
  context.source = sources->front();
  wire::source(context.source);
  // The source must be in the record by now, since the resume check is given nothing but the
  // context.
  manager()->checkResume(context);
  if (intent) checkIntentSource(intent->envelope, context.source);

  const std::int64_t sourceWidth = wire::integer(context.source, "width", 1, 16'384);
  const std::int64_t sourceHeight = wire::integer(context.source, "height", 1, 16'384);
  const std::int64_t maxWidth = wire::integer(media, "maxWidth", 2, 3840);
  const std::int64_t maxHeight = wire::integer(media, "maxHeight", 2, 2160);
  const std::int64_t maxFps = wire::integer(media, "maxFps", 24, 1000);
  const std::int64_t maxBitrate = wire::integer(media, "maxBitrateMbps", 3, 100);
  // The smaller of the host's ceiling and the source bounds each side. A 5120x1440 source under a
  // 3840x2160 ceiling is fitted into 3840x1440. The predicate accepts every candidate, because
  // codecs are left to the engine's answer.
  const auto capped = requested.fitted(std::min(maxWidth, sourceWidth), std::min(maxHeight, sourceHeight), maxFps,
                                       maxBitrate, [](const smart::DesktopMediaProfile&) { return true; });
  if (!capped) throw DesktopRequestFailure::noProfile();

  const bool smartEngine = context.engine == Engine::smart;
  const std::uint16_t hardware = playerDecodeMask();
  std::uint16_t decodeMask = hardware;
  if (smartEngine) {
    // The probe takes its own copy of the function, so the code off the main thread does not touch
    // the manager.
    const auto probe = [look = manager()->smartLibrary] { return look(); };
    const std::optional<std::uint16_t> library = co_await platform::task::offMain(probe);
    // Called for its check alone: manager and record may have changed while the probe ran, and
    // nothing may be written to an ended one.
    manager();
    // No value means the engine is unavailable; a mask of 0 is a value and still goes on to the
    // engine.
    if (!library) throw smart::ZYLSmartError("stream_engine_unavailable", false, 0);
    // A codec must be in both masks: 10 (H.264, HEVC) and 258 (H.264, AV1) leave 2.
    decodeMask &= *library;
  }

  // The snapshot is copied into the request, as its extensions are still read further down.
  Json request{{"op", "session_media"},
               {"host", context.target.hostID},
               {"snapshot", snapshot},
               {"profile", capped->json()},
               {"decodeMask", decodeMask}};
  if (context.windowsSignIn) request["windows_sign_in"] = true;
  Json answer = smart::ZYLSmartJSON::checked(request);
  if (!answer.is_object()) throw DesktopRequestFailure::noProfile();
  const std::int64_t width = wire::integer(answer, "width", 2, 3840);
  const std::int64_t height = wire::integer(answer, "height", 2, 2160);
  const std::int64_t fps = wire::integer(answer, "fps", 24, 1000);
  const std::int64_t bitrate = wire::integer(answer, "bitrate_mbps", 3, 100);
  const std::string codec = wire::text(answer, "codec", 128);

  // The session runs with the engine's answer, which may differ from the capped profile sent to
  // it.
  context.media = smart::DesktopMediaProfile(width, height, fps, bitrate, "normal", codec);
  // The flags come from hardware, not from decodeMask, so the smart library's narrower set does
  // not show here.
  context.decoder = core::ZYLReceiverMediaCapabilities((hardware & 2) != 0, (hardware & 8) != 0,
                                                       (hardware & 256) != 0, false, false, width, height, fps, 2,
                                                       false, true);
  // Moved last, after its fields have been read; for the native engine smartMedia stays as it was.
  if (smartEngine) context.smartMedia = std::move(answer);

  const host::ExtensionWire::Offer offer = host::ExtensionWire::extensions(wire::dictionary(snapshot, "extensions"));
  context.availableExtras = offer.scopes;
  context.extensionPort = offer.port;
  context.gamepadAvailable = offer.gamepadAvailable;
}

}  // namespace zyl::player
