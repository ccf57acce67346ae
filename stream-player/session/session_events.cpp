// What a running session reacts to: the smart session's events (input
// recovery, the end of the media), pausing and resuming, and a rewrite of
// the host's trust record in the player's local store.
#include <chrono>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/notification_center.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/records/internet_copy.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/session_texts.hpp"

namespace zyl::player {

using platform::Json;
using namespace std::chrono_literals;

namespace {

// How long the host has to tell how a session whose media ended ended.
constexpr auto kFinalWordTime = 8s;

}  // namespace

void DesktopSessions::smartEvent(const std::weak_ptr<DesktopSessions>& weak, const std::weak_ptr<Context>& record,
                                 const Json& event) {
  // Any thread: only posts to the main queue.
  const auto name = event.is_object() ? event.find("event") : event.end();
  if (!event.is_object() || name == event.end() || !name->is_string()) return;
  const std::string& word = name->get_ref<const std::string&>();
  if (word == "recovering" || word == "reconnecting" || word == "input_released") {
    platform::MainQueue::async([weak, record] {
      auto self = weak.lock();
      auto held = record.lock();
      if (self && held && self->current(*held)) self->recoverInput(*held);
    });
  } else if (word == "closed" || word == "media_ended") {
    platform::MainQueue::async([weak, record] {
      auto self = weak.lock();
      auto held = record.lock();
      if (self && held) self->smartEnded(held);
    });
  }
}

void DesktopSessions::smartEnded(const Record& held) {
  Context& record = *held;
  if (!current(record) || !record.acceptsCallbacks || record.stopping || record.closing) return;
  if (record.sessionID.empty()) {
    fail(record, std::string(kDisconnected));
    return;
  }
  // The host's own status decides how the session ended.
  record.acceptsCallbacks = false;
  if (record.smart) record.smart->fenceEffects();
  pause(record.target.computer.id, true);
  record.task.cancel();
  if (record.control) record.control->close();
  record.task = finalWord(weak_from_this(), held, platform::monotonicNow() + kFinalWordTime);
}

DesktopSessions::Task<> DesktopSessions::finalWord(std::weak_ptr<DesktopSessions> weak, Record record,
                                                   platform::Nanoseconds deadline) {
  Task<> observation;
  {
    auto self = weak.lock();
    if (!self) co_return;
    observation = self->observe(record, deadline);
  }
  co_await observation;
}

void DesktopSessions::recoverInput(Context& record) {
  record.lastFrame.reset();
  if (record.mailbox) record.mailbox->dropPending();
  record.featureTask.cancel();
  record.featureTask = {};
  if (auto features = std::exchange(record.features, nullptr)) features->close();
  const auto report = changed;
  report(record.target.computer.id,
         InternetCopy::text("rtc_input_released", !host::ZYLHostRoleText::usesIndonesian()));
}

void DesktopSessions::pause(const std::string& id, bool paused) {
  const Record record = context(id);
  if (!record || record->paused == paused) return;
  record->paused = paused;
  if (record->mailbox) record->mailbox->setSuspended(paused);
  if (record->receiver) record->receiver->setAudioMuted(paused);
  if (record->smartAudio) record->smartAudio->setMuted(paused);
  // Features still starting read the paused flag when their start ends, so
  // the host hears "pause" once.
  if (record->features && record->featureTask.done()) record->features->setPaused(paused);
}

void DesktopSessions::Context::watchPermission() {
  trustObserver.reset();
  if (!target.localStore) return;
  // Runs on the writing thread: it touches only what guards itself.
  trustObserver = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(host::ZYLLocalStore::willChange),
      [own = target.localStore->key(), host = target.fingerprint, fence = smartFence, receiver = receiver,
       mailbox = mailbox, sink = smartAudioSink](const std::string&, const platform::UserInfo& info) {
        const auto matches = [&info](const char* key, const std::string& value) {
          const auto found = info.find(key);
          return found != info.end() && found->second == value;
        };
        if (!matches("identityKey", own) || !matches("role", "player") || !matches("key", host)) return;
        fence->close();
        if (receiver) receiver->stop(std::nullopt, std::nullopt);
        if (mailbox) mailbox->close();
        sink->takeAndStop();
      });
}

}  // namespace zyl::player
