#pragma once
// Internet sessions over the library doubles: a scripted attempt engine
// standing in for the engine's attempt entries, the signaling double's test
// entries, and snapshots the doubles accept. Test-thread code; the scripted
// attempt answers from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "smart-client/internet/smart_attempt.hpp"
#include "smart-client/internet/tests/eventually.hpp"
#include "smart-client/library/smart_module.hpp"
#include "smart-client/session/tests/session_harness.hpp"

namespace zyl::smart::test {

// An attempt whose commands answer what the test scripted: {"ok":true,
// "value":{}} unless an op has a reply of its own. Records every op.
class ScriptedAttempt {
 public:
  explicit ScriptedAttempt(Json snapshot);

  std::shared_ptr<ZYLSmartAttempt> attempt();
  void reply(const std::string& op, Json reply);
  void fail(const std::string& op, const std::string& code);
  void setPermitted(bool permitted);
  std::vector<std::string> ops() const;
  std::size_t count(const std::string& op) const;
  std::vector<Json> commands() const;

 private:
  static char* call(zyl_mac_attempt* handle, const char* request);
  static std::int32_t permitted(zyl_mac_attempt* handle);
  static void destroy(zyl_mac_attempt*) {}

  mutable std::mutex lock_;
  std::map<std::string, Json> replies_;
  std::vector<Json> commands_;
  bool permitted_ = true;
};

// A snapshot for `role` whose configuration the WebRTC double accepts: the
// local configuration of the session tests when `bindable`, so that it can
// be bound and established; else an internet-shaped one.
Json snapshotFor(const std::string& role, bool bindable = true);

// The session harness plus the signaling double of the same bundle.
class InternetHarness : public SessionHarness {
 public:
  InternetHarness();
  ~InternetHarness();

  void* lastSignal() const;
  std::uint32_t liveSignals() const;
  void scriptSignaling(const char* function, std::int32_t result) const;
  std::vector<std::string> signalingCalls(void* session) const;
  Json route(void* session) const;
  void emitSignal(void* session, const std::string& bytes) const;

 private:
  template <typename Function>
  Function entry(const char* name) const;

  std::unique_ptr<ZYLSmartModule> module_;
  SignalingTable table_;
};

}  // namespace zyl::smart::test
