// The local smart session's start: the checks of the approval, the
// configuration, the audio player and the mailbox, the local session with
// the functions it calls back, and the delivery of its frames.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <span>
#include <utility>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/task_checks.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

// Fallback name that deliverFrame passes on for the source.
constexpr std::string_view kMainMonitor = "Monitor utama";
// How often a waiting exchange looks at the session's fence.
constexpr auto kFencePoll = 20ms;

smart::ZYLSmartError smartError(const char* code) { return smart::ZYLSmartError(code, false, 0); }

// Gives the single bit for the chosen codec, in the same numbering as the codec mask of media
// preparation. A name other than h264 or hevc falls through to 256, the AV1 bit.
std::uint16_t formatMask(const std::string& codec) {
  if (codec == "h264") return 2;
  if (codec == "hevc") return 8;
  return 256;
}

// Forwards an exchange's outcome to the pump thread that waits for it.
platform::MainTask<> relay(platform::MainTask<Json> exchange, std::shared_ptr<std::promise<Json>> outcome) {
  // Both ways out fill the promise, so the pump thread receives the real answer or the real error.
  // A promise dropped unfilled would show up there as a broken promise instead.
  try {
    outcome->set_value(co_await exchange);
  } catch (...) {
    outcome->set_exception(std::current_exception());
  }
}

}  // namespace

// An installed step replaces the whole start. Otherwise the task gets a weak pointer, so a pending
// start does not keep the sessions alive.
DesktopSessions::Task<> DesktopSessions::startSmart(Record record) {
  if (steps.startSmart) return steps.startSmart(std::move(record));
  return smartStart(weak_from_this(), std::move(record));
}

// Runs the approval checks before anything is built. Cancellation and usability are tested again
// after the file check, because the record may have ended while that work was off the main queue.
DesktopSessions::Task<> DesktopSessions::smartStart(std::weak_ptr<DesktopSessions> weak, Record record) {
  usable(weak, *record);
  co_await CancellationCheck{};
  // The check reads the local store's files: off the main queue.
  const auto check = [target = record->target] { target.check(); };
  co_await platform::task::offMain(check);
  co_await CancellationCheck{};
  usable(weak, *record)->createSmart(record);
}

Json DesktopSessions::smartConfiguration(const Context& record, platform::Nanoseconds now) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(record.deadline - now);
  // The cast drops fractions, so 0.9 ms left becomes 0 and counts as expired.
  if (left.count() < 1) throw smartError("local_rtc_expired");
  // The session gets the shorter of the two limits. With 8,400 ms to the deadline and a grant of
  // 5,000 ms, remaining_ms is 5,000; with 3,000 ms to the deadline it is 3,000.
  const std::int64_t expires = wire::integer(*record.grant, "expiresInMs", 1, 60'000);
  const std::string codec = wire::text(*record.smartMedia, "codec", 128);

  Json config{{"connection_kind", "local"},
              {"role", "player"},
              {"attempt_id", record.clientID},
              {"host_native_id", record.target.hostID},
              {"player_native_id", record.target.localID},
              {"host_fingerprint", record.target.fingerprint},
              {"player_fingerprint", record.target.identity->fingerprint()},
              {"native_session_id", record.sessionID},
              {"native_authorization_generation", record.generation},
              {"source_generation", wire::id(record.source, "generation")},
              {"local_addresses", Json::array({record.localAddress})},
              {"peer_addresses", Json::array({record.remoteAddress})},
              {"ice_servers", Json::array()},
              {"remaining_ms", std::min<std::int64_t>(left.count(), expires)},
              {"transport_epoch", 1},
              {"media", *record.smartMedia},
              {"video_formats", smart::ZYLSmartJSON::checked(Json{{"op", "formats"}, {"mask", formatMask(codec)}})}};
  if (record.windowsSignIn) config["windows_sign_in"] = true;
  return config;
}

// Builds the parts in the order they depend on each other: configuration, audio, mailbox, then the
// session whose outputs feed the last two. It runs without suspending, so the record cannot change
// between the checks and the creation through work queued on the main queue.
void DesktopSessions::createSmart(const Record& shared) {
  Context& record = *shared;
  // A record that already has a smart session is refused too, so a repeated start cannot replace a
  // running one.
  if (record.smart || !record.smartMedia || !record.grant || record.localAddress.empty() ||
      record.remoteAddress.empty())
    throw smartError("local_rtc_permission");
  if (!record.smartFence->current()) throw smartError("local_rtc_permission");

  Json config = smartConfiguration(record, platform::monotonicNow());

  // The sign-in screen has no sound. A session paused before its start
  // stays silent until it is resumed.
  std::shared_ptr<core::ZYLOpusPlayer> audio;
  if (!record.windowsSignIn) {
    audio = smartAudioPlayer();
    if (record.paused) audio->setMuted(true);
  }
  record.smartAudio = audio;

  const std::weak_ptr<DesktopSessions> weak = weak_from_this();
  const std::weak_ptr<Context> weakRecord = shared;
  // The record owns the mailbox and the mailbox owns this callback, so the callback holds the
  // record weakly. A frame that arrives after either side is gone is dropped.
  auto mailbox = DesktopFrameMailbox::create([weak, weakRecord](const core::ZYLVideoFrame::Ptr& frame) {
    auto self = weak.lock();
    auto held = weakRecord.lock();
    if (self && held) self->deliverFrame(held, frame);
  });
  record.mailbox = mailbox;

  smart::ZYLSmartOutputs outputs;
  outputs.video = [mailbox](const platform::PixelBuffer& image, std::uint64_t micros) {
    mailbox->offer(std::make_shared<const core::ZYLVideoFrame>(image, micros, false, 0, std::nullopt));
  };
  // The audio pointer is null for a sign-in session, and its samples are then discarded. An error
  // while queueing sound is swallowed, so it costs those samples and does not leave this callback.
  outputs.audio = [audio](std::vector<std::int16_t> samples) {
    if (!audio) return;
    try {
      audio->enqueuePCM(std::span<const std::int16_t>(samples));
    } catch (...) {
    }
  };
  // The pump's thread never touches the record: only the fence and a copy
  // of the target.
  auto authority = [fence = record.smartFence, target = record.target] {
    // The fence comes first because it is the cheap test; the target check reads the local store's
    // files.
    if (!fence->current()) throw core::ZYLSecurityError::staleAuthorization();
    target.check();
  };
  // Blocks the pump thread while the exchange runs on the main queue. It must not be called from
  // the main queue itself, which would then wait for work that it alone can run.
  auto exchange = [weak, weakRecord, fence = record.smartFence](const Json& frame) {
    auto outcome = std::make_shared<std::promise<Json>>();
    auto answer = outcome->get_future();
    platform::MainQueue::async([weak, weakRecord, frame, outcome] {
      auto self = weak.lock();
      auto held = weakRecord.lock();
      if (!self || !held) {
        // The promise has to be filled here as well, or the pump thread would go on waiting until
        // the fence falls.
        outcome->set_exception(std::make_exception_ptr(platform::CancellationError()));
        return;
      }
      relay(self->exchangeSmart(held, frame), outcome);
    });
    // A fenced session gives up waiting: the main queue may be the one
    // tearing it down.
    while (answer.wait_for(kFencePoll) != std::future_status::ready) {
      // The wait ends within about 20 ms of the fence falling. The promise is shared with the
      // relay, so an answer that comes later still has a place to go and is simply not read.
      if (!fence->current()) throw platform::CancellationError();
    }
    return answer.get();
  };
  auto event = [weak, weakRecord](const Json& document) { smartEvent(weak, weakRecord, document); };
  // The config and the functions are moved in, so they must not be used after this call. The grant
  // is passed from the record, which still needs it.
  record.smart = smart::ZYLSmartLocalSession::create(std::move(config), *record.grant, record.smartFence,
                                                     std::move(outputs), std::move(authority), std::move(exchange),
                                                     {}, std::move(event), {});
}

// Frames can arrive after a state change they knew nothing of, so the state is checked again at
// delivery. A frame is dropped, not kept for later, while the runtime recovers or the session is
// closing, stopping or paused.
void DesktopSessions::deliverFrame(const Record& held, const core::ZYLVideoFrame::Ptr& frame) {
  Context& record = *held;
  if (!current(record) || !record.smartFence->current()) return;
  if (const auto runtime = record.rtc(); runtime && runtime->recovering()) return;
  if (record.closing || record.stopping || record.paused) return;

  showSmartFrame(held, frame, kMainMonitor);
}

// Publishes the frame, and on the first one also makes the session active, publishes the media
// summary, reports the source as ready and starts the features.
void DesktopSessions::showSmartFrame(const Record& held, const core::ZYLVideoFrame::Ptr& frame,
                                     std::string_view fallbackName) {
  Context& record = *held;
  const platform::Nanoseconds now = platform::monotonicNow();
  record.presentation->frame.publish(frame);
  record.lastFrame = now;
  if (record.features) record.features->markFrame(now);
  if (!record.active) {
    // Set before the callback below, so a frame shown from inside it is not taken for the first
    // one again.
    record.active = true;
    const std::string summary = record.media ? record.media->summary() : std::string();
    record.presentation->mediaSummary.publish(std::make_shared<const std::string>("ZYL Smart Engine · " + summary));
    // Calls a copy, so the function stays alive even if the callback replaces or clears the
    // member.
    const auto report = ready;
    report(record.target.computer.id, record.sourceName(fallbackName));
    // The callback may have ended the session.
    if (!live(record)) return;
    record.featureTask = startFeatures(held);
    return;
  }
  // An active session that still has no features gets another start with its next frame.
  if (!record.features) record.featureTask = startFeatures(held);
}

}  // namespace zyl::player
