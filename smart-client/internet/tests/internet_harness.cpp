/*
 * Stands in for the engine behind internet sessions. A ScriptedAttempt is handed out as an opaque
 * handle, and the static entries turn that handle back into the object, record the command and
 * answer from its table. InternetHarness reaches the signaling double by looking up its test
 * entries in the very library the signaling table came from, and resets the double at both ends of
 * its life.
 */
#include "smart-client/internet/tests/internet_harness.hpp"

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace zyl::smart::test {

// Takes the bare value and wraps it as a successful answer, whereas reply() expects the whole
// envelope.
ScriptedAttempt::ScriptedAttempt(Json snapshot) { reply("snapshot", Json{{"ok", true}, {"value", std::move(snapshot)}}); }

// The handle is this object's own address and the destroy entry does nothing, so the
// ScriptedAttempt must outlive every attempt made from it.
std::shared_ptr<ZYLSmartAttempt> ScriptedAttempt::attempt() {
  return ZYLSmartAttempt::adopt(reinterpret_cast<zyl_mac_attempt*>(this),
                                ZYLSmartAttempt::Entries{&ScriptedAttempt::call, &ScriptedAttempt::permitted,
                                                         &ScriptedAttempt::destroy});
}

void ScriptedAttempt::reply(const std::string& op, Json reply) {
  const std::lock_guard hold(lock_);
  replies_[op] = std::move(reply);
}

// The caller sees these fields as an error with this code, no authentication flag and status 0.
void ScriptedAttempt::fail(const std::string& op, const std::string& code) {
  reply(op, Json{{"ok", false}, {"code", code}, {"authentication", false}, {"status", 0}});
}

void ScriptedAttempt::setPermitted(bool permitted) {
  const std::lock_guard hold(lock_);
  permitted_ = permitted;
}

std::vector<std::string> ScriptedAttempt::ops() const {
  const std::lock_guard hold(lock_);
  std::vector<std::string> ops;
  for (const auto& command : commands_) ops.push_back(command.value("op", "?"));
  return ops;
}

// ops() takes the lock itself, so it must not be held here: the mutex is not recursive.
std::size_t ScriptedAttempt::count(const std::string& op) const {
  std::size_t found = 0;
  for (const auto& each : ops()) found += each == op ? 1 : 0;
  return found;
}

std::vector<Json> ScriptedAttempt::commands() const {
  const std::lock_guard hold(lock_);
  return commands_;
}

char* ScriptedAttempt::call(zyl_mac_attempt* handle, const char* request) {
  auto& self = *reinterpret_cast<ScriptedAttempt*>(handle);
  const Json command = platform::parseJson(request);
  Json answer{{"ok", true}, {"value", Json::object()}};
  {
    const std::lock_guard hold(self.lock_);
    // Recorded before the answer is chosen, so commands scripted to fail are counted as well.
    self.commands_.push_back(command);
    if (const auto found = self.replies_.find(command.value("op", "")); found != self.replies_.end())
      answer = found->second;
  }
  // The answer has to be a heap copy, because the string it is written from is gone when this
  // statement ends.
  return ::strdup(platform::writeJsonSorted(answer).c_str());
}

std::int32_t ScriptedAttempt::permitted(zyl_mac_attempt* handle) {
  auto& self = *reinterpret_cast<ScriptedAttempt*>(handle);
  const std::lock_guard hold(self.lock_);
  return self.permitted_ ? 1 : 0;
}

Json snapshotFor(const std::string& role, bool bindable) {
  Json config = localConfig(role);
  // The internet shape drops the connection kind and names the request, both devices and the
  // pairing generation instead.
  if (!bindable) {
    config.erase("connection_kind");
    config["access_request_id"] = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";
    config["host_device_id"] = "host-device";
    config["player_device_id"] = "player-device";
    config["pairing_generation"] = 7;
  }
  return Json{{"config", config},
              {"response", {{"grant", {{"token", "secret-token"}}}, {"ice", {{"credential", "turn-secret"}}}}},
              {"requested_scopes", testScopes()},
              {"live", true}};
}

// table_ is taken from module_, so the module must stay declared first. The reset clears what an
// earlier test left in the double.
InternetHarness::InternetHarness() : module_(std::make_unique<ZYLSmartModule>()), table_(module_->signaling()) {
  entry<void (*)()>("fake_zyl_signaling_reset")();
}

InternetHarness::~InternetHarness() {
  // Sessions may end on other threads, so up to 10,000 waits of 1 ms, at least 10 s, are allowed
  // before the reset, which then happens either way.
  for (int i = 0; i < 10'000 && liveSignals() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  entry<void (*)()>("fake_zyl_signaling_reset")();
}

// Nothing checks the signature the caller names: it must match the entry exactly. An unknown name
// throws with that name as its text.
template <typename Function>
Function InternetHarness::entry(const char* name) const {
  auto* found = ::dlsym(table_->library, name);
  if (found == nullptr) throw std::logic_error(name);
  return reinterpret_cast<Function>(found);
}

void* InternetHarness::lastSignal() const { return entry<void* (*)()>("fake_zyl_signaling_last_session")(); }

std::uint32_t InternetHarness::liveSignals() const {
  return entry<std::uint32_t (*)()>("fake_zyl_signaling_live_sessions")();
}

void InternetHarness::scriptSignaling(const char* function, std::int32_t result) const {
  entry<void (*)(const char*, std::int32_t)>("fake_zyl_signaling_script")(function, result);
}

std::vector<std::string> InternetHarness::signalingCalls(void* session) const {
  const auto read = entry<std::uint32_t (*)(void*, char*, std::uint32_t)>("fake_zyl_signaling_calls");
  // The first call passes no buffer and only asks for the length, the second fills a string of
  // that size. The session should be quiet in between, as the length is not asked again.
  std::string text(read(session, nullptr, 0), '\0');
  read(session, text.data(), static_cast<std::uint32_t>(text.size()));
  return linesOf(text);
}

Json InternetHarness::route(void* session) const {
  const auto read = entry<std::uint32_t (*)(void*, char*, std::uint32_t)>("fake_zyl_signaling_route");
  std::string text(read(session, nullptr, 0), '\0');
  read(session, text.data(), static_cast<std::uint32_t>(text.size()));
  return platform::parseJson(text);
}

void InternetHarness::emitSignal(void* session, const std::string& bytes) const {
  // The length is passed along, so the bytes may include zeros.
  entry<void (*)(void*, const char*, std::size_t)>("fake_zyl_signaling_emit")(session, bytes.data(), bytes.size());
}

}  // namespace zyl::smart::test
