// The desktop extensions of one session: channel, state polling, capture,
// transitions, feedback and the batched input path.
#include "stream-player/extensions/desktop_extensions.hpp"

#include <algorithm>
#include <utility>

#include "platform/gamepad/sdl_gamepad_system.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-player/extensions/extension_failure.hpp"

namespace zyl::player {

using platform::Json;

namespace {

constexpr std::uint16_t kControl = 1;
constexpr std::uint16_t kInput = 3;
constexpr std::int64_t kRelativeLimit = 32767;

bool flag(const Json& reply, const char* key) {
  const auto it = reply.find(key);
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}

std::uint64_t epochOf(const Json& reply) {
  try {
    return host::ExtensionWire::decimal(reply, "ownerEpoch");
  } catch (...) {
    return 0;
  }
}
bool hasEpoch(const Json& reply) {
  try {
    host::ExtensionWire::decimal(reply, "ownerEpoch");
    return true;
  } catch (...) {
    return false;
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bit of `inputDevices` that a record's kind needs; 0 for none.
int deviceClass(const std::string& kind) {
  if (kind == "key" || kind == "text") return 2;
  if (kind == "gamepad") return 4;
  if (kind == "absolute" || kind == "relative" || kind == "button" || kind == "wheel") return 1;
  return 0;
}

std::int64_t integerOr0(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return 0;
  return it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(),
                                                                                    kRelativeLimit + 1))
                                  : it->get<std::int64_t>();
}

std::int64_t clampRelative(std::int64_t a, std::int64_t b) {
  // Each side is clamped first so the sum cannot overflow.
  a = std::clamp<std::int64_t>(a, -kRelativeLimit - 1, kRelativeLimit);
  b = std::clamp<std::int64_t>(b, -kRelativeLimit - 1, kRelativeLimit);
  return std::clamp<std::int64_t>(a + b, -kRelativeLimit - 1, kRelativeLimit);
}

Json stateRequest() { return Json{{"op", "state"}}; }
Json inputRequest(Json batch) {
  Json request = Json::object();
  request["op"] = "input";
  request["events"] = std::move(batch);
  return request;
}
Json captureFields() { return Json{{"owner", "user"}}; }
Json signInFields(const std::string& source) { return Json{{"sourceGeneration", source}}; }

template <class T>
bool set(platform::Published<T>& published, T value) {
  if (*published.current() == value) return false;
  published.publish(std::make_shared<const T>(std::move(value)));
  return true;
}

}  // namespace

std::shared_ptr<DesktopExtensions> DesktopExtensions::make(
    Settings settings, Opener open, std::shared_ptr<platform::gamepad::GamepadSystem> gamepadSystem,
    DesktopGamepads::ActiveQuery isApplicationActive) {
  if (!open) {
    open = [](const DesktopTarget& target, std::uint16_t port, const ExtensionChannel::Names& names,
              std::shared_ptr<smart::ZYLSmartSession> runtime) {
      return ExtensionChannel::open(target, port, names, std::move(runtime));
    };
  }
  return std::make_shared<DesktopExtensions>(Passkey{}, std::move(settings), std::move(open), std::move(gamepadSystem),
                                             std::move(isApplicationActive));
}

DesktopExtensions::DesktopExtensions(Passkey, Settings settings, Opener open,
                                     std::shared_ptr<platform::gamepad::GamepadSystem> system,
                                     DesktopGamepads::ActiveQuery isApplicationActive)
    : settings(std::move(settings)),
      inputID(smart::DesktopWire::nonce()),
      open_(std::move(open)),
      gamepadSystem_(std::move(system)),
      isApplicationActive_(std::move(isApplicationActive)) {}

DesktopExtensions::~DesktopExtensions() {
  if (heartbeat) heartbeat->cancel();
  if (inputTask) inputTask->cancel();
  if (transition) transition->cancel();
  if (control) control->close();
}

std::shared_ptr<DesktopGamepads> DesktopExtensions::gamepads() {
  if (!gamepads_) {
    if (!gamepadSystem_) gamepadSystem_ = platform::gamepad::sdlGamepadSystem();
    if (!isApplicationActive_) isApplicationActive_ = [] { return true; };
    const std::weak_ptr<DesktopExtensions> weak = weak_from_this();
    gamepads_ = DesktopGamepads::make(
        gamepadSystem_, isApplicationActive_,
        [weak](const Json& record) {
          if (auto self = weak.lock()) self->input(record);
        },
        [weak] {
          if (auto self = weak.lock()) self->release();
        });
  }
  return gamepads_;
}

platform::MainTask<> DesktopExtensions::start() { return startTask(shared_from_this()); }

platform::MainTask<> DesktopExtensions::startTask(std::shared_ptr<DesktopExtensions> self) {
  const ExtensionChannel::Names names{self->settings.session, self->settings.generation, self->settings.source,
                                      };
  auto opening = [open = self->open_, target = self->settings.target, port = self->settings.port, names,
                  runtime = self->settings.runtime] { return open(target, port, names, runtime); };
  auto channel = co_await platform::task::offMain(opening);
  self->control = channel;
  const auto first = co_await channel->request(stateRequest(), kControl);
  self->apply(first.json);
  if (self->heartbeat) self->heartbeat->cancel();
  self->heartbeat = heartbeatLoop(self, std::move(channel));
}

platform::MainTask<> DesktopExtensions::heartbeatLoop(std::weak_ptr<DesktopExtensions> weak,
                                                      std::shared_ptr<ExtensionChannel> channel) {
  try {
    for (;;) {
      platform::Nanoseconds interval = kPollInterval;
      if (auto self = weak.lock()) {
        const auto& pads = self->gamepads_;
        if (pads && !pads->pads.empty() && pads->task) interval = kGamepadPollInterval;
      }
      co_await platform::task::sleepFor(interval);
      const auto reply = co_await channel->request(stateRequest(), kControl);
      if (auto self = weak.lock()) self->apply(reply.json);
    }
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (...) {
  }
  auto self = weak.lock();
  if (self && self->heartbeat && !self->heartbeat->cancelled()) self->failed();
}

bool DesktopExtensions::frameFresh() const {
  return lastFrame && platform::monotonicNow() - *lastFrame <= kFrameWindow;
}

void DesktopExtensions::apply(const Json& reply) {
  const bool wasReady = isReady();
  const bool wasBlocked = isBlocked();
  const bool wasCaptured = isCaptured();
  feedback(reply);
  hostReady = flag(reply, "ready");
  set(ready, hostReady && frameFresh());
  bool nowBlocked = flag(reply, "blocked");
  if (settings.windowsSignIn && !flag(reply, "showWindowsSignIn")) nowBlocked = true;
  set(blocked, nowBlocked);
  const auto epoch = epochOf(reply);
  if (isCaptured()) {
    const auto enabled = reply.find("inputEnabled");
    const bool disabled = enabled != reply.end() && enabled->is_boolean() && !enabled->get<bool>();
    if (!isReady() || isBlocked() || (epoch >= capturedEpoch && disabled)) {
      release();
      return;
    }
  }
  if (isReady() != wasReady || isBlocked() != wasBlocked || isCaptured() != wasCaptured) changed();
}

void DesktopExtensions::feedback(const Json& reply) {
  const auto targets = reply.find("gamepadTargets");
  if (targets != reply.end() && targets->is_object() && set(gamepadTargets, *targets)) changed();
  if (!isCaptured()) return;
  const auto list = reply.find("feedback");
  if (list == reply.end() || !list->is_array() || list->empty() || list->size() > kFeedbackLimit) return;
  if (!std::all_of(list->begin(), list->end(), [](const Json& entry) { return entry.is_string(); })) return;
  for (const auto& entry : *list) {
    const auto& text = entry.get_ref<const std::string&>();
    if (text.size() != 64) continue;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(32);
    for (std::size_t i = 0; i < text.size(); i += 2) {
      const int high = hexDigit(text[i]);
      const int low = hexDigit(text[i + 1]);
      if (high < 0 || low < 0) return;
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    gamepads()->feedback(bytes);
  }
}

void DesktopExtensions::markFrame(platform::Nanoseconds at) {
  lastFrame = at;
  if (set(ready, hostReady && frameFresh())) changed();
}

platform::MainTask<> DesktopExtensions::capture() { return captureTask(shared_from_this()); }

platform::MainTask<> DesktopExtensions::captureTask(std::shared_ptr<DesktopExtensions> self) {
  if ((self->settings.scopes & smart::DesktopWire::kInputScope) == 0 || !self->usable())
    throw ExtensionFailure::unavailable();
  if (self->isCaptured() || self->captureIntent) co_return;
  const std::string intent = smart::DesktopWire::nonce();
  self->captureIntent = intent;
  if (auto previous = self->transition; previous && !previous->done()) {
    try {
      co_await *previous;
    } catch (...) {
      // A transition's outcome is not ours.
    }
  }
  const auto current = [&] { return self->captureIntent == intent; };
  if (!current() || !self->usable()) {
    if (current()) self->captureIntent.reset();
    co_return;
  }
  Json reply;
  try {
    if (self->settings.windowsSignIn) {
      const auto shown = co_await self->action("showWindowsSignIn", signInFields(self->settings.source));
      const auto status = shown.find("status");
      if (status == shown.end() || *status != "completed" || !current() || !self->usable())
        throw ExtensionFailure::unavailable();
    }
    reply = co_await self->action("capture", captureFields());
  } catch (...) {
    if (!current()) co_return;
    self->failed();
    throw;
  }
  if (!current() || !self->usable()) co_return;
  self->captureIntent.reset();
  if (!hasEpoch(reply)) co_return;
  self->capturedEpoch = epochOf(reply);
  set(self->captured, true);
  if (self->settings.gamepadAvailable) self->gamepads()->start();
  self->changed();
}

platform::MainTask<Json> DesktopExtensions::action(std::string name, Json fields) {
  return actionTask(shared_from_this(), std::move(name), std::move(fields));
}

platform::MainTask<Json> DesktopExtensions::actionTask(std::shared_ptr<DesktopExtensions> self, std::string name,
                                                       Json fields) {
  if (!self->control) throw ExtensionFailure::unavailable();
  fields["op"] = std::move(name);
  fields["actionId"] = smart::DesktopWire::nonce();
  const auto reply = co_await self->control->request(std::move(fields), kControl);
  co_return reply.json;
}

void DesktopExtensions::enqueueTransition(std::string name) {
  auto previous = std::move(transition);
  transition = transitionTask(weak_from_this(), std::move(previous), std::move(name));
}

platform::MainTask<> DesktopExtensions::transitionTask(std::weak_ptr<DesktopExtensions> weak,
                                                       std::optional<platform::MainTask<>> previous, std::string name) {
  try {
    if (previous && !previous->done()) co_await *previous;
  } catch (const platform::CancellationError&) {
    // Either ours (the checks below see it) or the previous one's.
  } catch (...) {
  }
  try {
    auto self = weak.lock();
    // After close() there is no channel, so nothing is sent.
    if (!self) co_return;
    co_await self->action(std::move(name), Json::object());
  } catch (...) {
    // A lost transition changes nothing here: the host releases on channel loss.
  }
}

void DesktopExtensions::release() {
  set(captured, false);
  stopInput();
  changed();
  enqueueTransition("release");
}

void DesktopExtensions::setPaused(bool paused) {
  isPaused = paused;
  set(captured, false);
  stopInput();
  changed();
  enqueueTransition(paused ? "pause" : "resume");
}

void DesktopExtensions::stopInput() {
  captureIntent.reset();
  inputID = smart::DesktopWire::nonce();
  if (auto task = std::exchange(inputTask, std::nullopt)) task->cancel();
  events.clear();
  if (gamepads_) gamepads_->stop();
}

void DesktopExtensions::failed() {
  set(captured, false);
  set(ready, false);
  stopInput();
  if (auto channel = std::exchange(control, nullptr)) channel->close();
  changed();
}

void DesktopExtensions::close() {
  if (auto task = std::exchange(heartbeat, std::nullopt)) task->cancel();
  stopInput();
  if (transition) transition->cancel();
  if (auto channel = std::exchange(control, nullptr)) channel->close();
  set(captured, false);
  set(ready, false);
  changed();
}

void DesktopExtensions::input(const Json& record) {
  const auto kindIt = record.find("kind");
  const std::string kind = kindIt != record.end() && kindIt->is_string() ? kindIt->get<std::string>() : "";
  if (settings.windowsSignIn && kind != "key") return;
  const int device = deviceClass(kind);
  if (device == 0 || (settings.inputDevices & device) == 0) return;
  if (!isCaptured() || !isReady() || isBlocked()) return;
  if (!control) return;
  if (!frameFresh()) {
    release();
    return;
  }
  if (!events.empty() && events.back().value("kind", Json()) == kind && (kind == "absolute" || kind == "relative")) {
    if (kind == "absolute") {
      events.back() = record;
    } else {
      Json merged = record;
      merged["x"] = clampRelative(integerOr0(events.back(), "x"), integerOr0(record, "x"));
      merged["y"] = clampRelative(integerOr0(events.back(), "y"), integerOr0(record, "y"));
      events.back() = std::move(merged);
    }
  } else {
    events.push_back(record);
  }
  if (events.size() > kQueueLimit) {
    failed();
    return;
  }
  if (!inputTask) inputTask = batchLoop(weak_from_this(), control, inputID);
}

platform::MainTask<> DesktopExtensions::batchLoop(std::weak_ptr<DesktopExtensions> weak,
                                                  std::shared_ptr<ExtensionChannel> channel, std::string id) {
  bool failure = false;
  try {
    for (;;) {
      {
        auto self = weak.lock();
        if (!self || !self->isCaptured() || self->inputID != id) break;
      }
      // No pause before a batch: a lone key goes out on the task's first
      // turn, and a burst gathers in the queue while the exchange before
      // it is under way.
      Json batch = Json::array();
      {
        auto self = weak.lock();
        if (!self || self->inputID != id || self->events.empty()) break;
        const auto count = std::min(self->events.size(), kBatchLimit);
        for (std::size_t i = 0; i < count; ++i) batch.push_back(std::move(self->events[i]));
        self->events.erase(self->events.begin(), self->events.begin() + static_cast<std::ptrdiff_t>(count));
      }
      const auto reply = co_await channel->request(inputRequest(std::move(batch)), kInput);
      if (auto self = weak.lock()) self->feedback(reply.json);
    }
  } catch (const platform::CancellationError&) {
  } catch (...) {
    failure = true;
  }
  auto self = weak.lock();
  if (!self || self->inputID != id) co_return;
  const bool cancelled = self->inputTask && self->inputTask->cancelled();
  self->inputTask.reset();
  if (failure && !cancelled) self->failed();
}

}  // namespace zyl::player
