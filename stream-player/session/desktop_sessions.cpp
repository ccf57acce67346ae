// Admission, the registry of records, failing a record, and a record's
// creation and destruction.
#include "stream-player/session/desktop_sessions.hpp"

#include <algorithm>
#include <cmath>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-player/session/desktop_session_context.hpp"

namespace zyl::player {

// Keeps the player's session records and moves each one from admission to its running task. A
// request first looks for an open record of the same host and fingerprint, then checks the record
// limit, then builds a record, registers it and starts its road. The registry is the shared state:
// a task that resumes asks it whether its own record is still the registered one, and is cancelled
// if not. Failing a record silences its media and reports, but leaves it registered.
std::shared_ptr<DesktopSessions> DesktopSessions::create(std::uint16_t port) {
  return std::make_shared<DesktopSessions>(Passkey(), port);
}

// By now every weak pointer to the manager has expired, so a task resuming later finds no manager
// and cannot touch the registry.
DesktopSessions::~DesktopSessions() { shutdown(); }

DesktopSessions::Record DesktopSessions::context(const std::string& id) const {
  for (const auto& [key, record] : contexts_) {
    if (key == id) return record;
  }
  return nullptr;
}

std::vector<std::string> DesktopSessions::ids() const {
  std::vector<std::string> result;
  for (const auto& entry : contexts_) result.push_back(entry.first);
  return result;
}

// Compares the object and not just the id: once put() replaces a record under the same id, the old
// one stops being current.
bool DesktopSessions::current(const Context& record) const {
  const Record registered = context(record.target.computer.id);
  return registered.get() == &record;
}

// Looser than liveManager(): a record that is stopping or being cancelled still passes, and only
// closing or losing its registration cancels the caller.
std::shared_ptr<DesktopSessions> DesktopSessions::usable(const std::weak_ptr<DesktopSessions>& weak,
                                                         const Context& record) {
  auto self = weak.lock();
  if (!self || !self->current(record) || record.closing) throw platform::CancellationError();
  return self;
}

bool DesktopSessions::live(const Context& record) const {
  return current(record) && !record.closing && !record.stopping && !record.cancelStarted;
}

std::shared_ptr<DesktopSessions> DesktopSessions::liveManager(const std::weak_ptr<DesktopSessions>& weak,
                                                              const Context& record) {
  auto self = weak.lock();
  if (!self || !self->live(record)) throw platform::CancellationError();
  return self;
}

void DesktopSessions::put(const std::string& id, Record record) {
  for (auto& entry : contexts_) {
    if (entry.first == id) {
      std::swap(entry.second, record);
      return;  // the replaced record is released here, after the swap
    }
  }
  contexts_.emplace_back(id, std::move(record));
}

// If the registry held the last reference, `record` dangles once this returns.
void DesktopSessions::remove(const Context& record) {
  Record released;  // outlives the erase: the caller may hold the last other reference
  const auto found = std::find_if(contexts_.begin(), contexts_.end(),
                                  [&](const auto& entry) { return entry.second.get() == &record; });
  if (found == contexts_.end()) return;
  released = std::move(found->second);
  contexts_.erase(found);
}

// Media is silenced before the report, so the callback finds it already stopped. The id is passed
// by reference out of the record, so the caller must hold the record while the callback runs.
void DesktopSessions::fail(Context& record, const std::string& text) {
  if (record.smart) record.smart->fenceEffects();
  if (record.internet) record.internet->fenceEffects();
  if (record.smartAudio) record.smartAudio->stop();
  record.acceptsCallbacks = false;
  if (record.receiver) record.receiver->stop(std::nullopt, std::nullopt);
  if (record.mailbox) record.mailbox->close();
  const auto report = changed;  // the callback may replace itself
  report(record.target.computer.id, text);
}

DesktopSessions::Record DesktopSessions::makeRecord(const DesktopTarget& target, std::optional<int> inputs) {
  auto record = std::make_shared<Context>(target, inputs, mainScreen());
  record->watchPermission();
  return record;
}

void DesktopSessions::request(DesktopTarget target, smart::DesktopMediaProfile media,
                              std::optional<PlayerStreamingPreferences> preferences,
                              std::optional<host::ZYLLocalPending> intent) {
  if (quitting) return;
  Record duplicate;
  // A closing record is no duplicate, so a new request may take its place. The check precedes the
  // limit, so repeating an open session's request works even with eight records.
  for (const auto& entry : contexts_) {
    const Context& record = *entry.second;
    if (record.target.hostID == target.hostID && record.target.fingerprint == target.fingerprint && !record.closing) {
      duplicate = entry.second;
      break;
    }
  }
  if (duplicate) {
    // A duplicate that is not yet active gets no report here.
    if (duplicate->active) {
      const auto report = ready;
      report(duplicate->target.computer.id, duplicate->sourceName());
    }
    return;
  }
  if (contexts_.size() >= kRecordLimit) {
    const auto report = changed;
    report(target.computer.id, "Host sibuk");
    return;
  }

  // None differs from 0: an explicit 0 grants no input, while none lets the constructor fall back
  // to the trust record's mask.
  std::optional<int> inputs;
  if (intent) {
    inputs = intent->inputs;
  } else if (target.firstConsent) {
    inputs = target.firstConsent->inputs;
  }
  Record record = makeRecord(target, inputs);
  const std::weak_ptr<DesktopSessions> weak = weak_from_this();
  // The closure is stored in the record the manager owns, so it holds the manager weakly to avoid
  // a cycle. request() takes copies, which outlive this closure if put() releases its record.
  record->reconnect = [weak, target, media, preferences](std::string source, Engine engine) {
    auto self = weak.lock();
    if (!self) return;
    DesktopTarget resumed = target;
    resumed.resumeSource = std::move(source);
    resumed.resumeEngine = engine;
    self->request(std::move(resumed), media, preferences, std::nullopt);
  };
  // Registered before the road starts, because the road's checks look the record up in the
  // registry.
  put(target.computer.id, record);
  std::string localIntent;
  if (intent) {
    // A missing or non-string id leaves localIntent empty.
    const auto id = intent->envelope.find("requestId");
    if (id != intent->envelope.end() && id->is_string()) localIntent = id->get<std::string>();
  } else if (target.firstConsent) {
    localIntent = target.firstConsent->id;
  }
  record->localIntent = std::move(localIntent);
  record->task = road(weak, record, std::move(media), std::move(preferences), std::move(intent));
}

DesktopSessions::Context::Context(DesktopTarget target, std::optional<int> inputs,
                                  const std::optional<DisplayInfo>& display)
    : target(std::move(target)), clientID(smart::DesktopWire::nonce()) {
  if (display) {
    // An unknown rate keeps the 60,000 default; 59.94 frames per second becomes 59,940.
    if (display->maximumFramesPerSecond > 0)
      displayMilliHz = std::llround(display->maximumFramesPerSecond * 1000);
    // Points become pixels: 1440 x 900 at scale 2 gives 2880 x 1800.
    displaySize = {display->width * display->backingScale, display->height * display->backingScale};
  }
  deadline = platform::monotonicNow() + kAnswerTime;
  // The parameter `target` has been moved from, so the fallback must read the member through
  // `this`.
  if (inputs) {
    grantedInputs = *inputs;
  } else if (this->target.localRecord) {
    grantedInputs = this->target.localRecord->inputDevices;
  }
}

DesktopSessions::Context::~Context() {
  trustObserver.reset();
  if (smart) smart->close();
  if (internet) internet->close();
  smartAudioSink->takeAndStop();
  if (smartAudio) smartAudio->stop();
}

std::shared_ptr<smart::ZYLSmartSession> DesktopSessions::Context::rtc() const {
  if (smart) {
    // A local session without a media runtime yet falls through to the internet session.
    if (auto runtime = smart->mediaRuntime()) return runtime;
  }
  return internet ? internet->mediaRuntime() : nullptr;
}

std::string DesktopSessions::Context::sourceName(std::string_view fallback) const {
  const auto name = source.find("name");
  return name != source.end() && name->is_string() ? name->get<std::string>() : std::string(fallback);
}

}  // namespace zyl::player
