#pragma once
// The pairing model over the coordinator's scripted engine: each backend
// call is recorded and answered by the test's script, by default by the
// stand-in signed in as the host or, with `asPlayer`, as the player.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/secure_random.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "stream-player/internet/internet_pairing_code.hpp"
#include "stream-player/internet/internet_pairing_model.hpp"
#include "stream-player/internet/tests/player_fixture.hpp"
#include "tests/support/backend/backend_time.hpp"

namespace zyl::player::test {

using Mode = InternetPairingModel::Mode;

class PairingModelTest : public PlayerCoordinatorTest {
 public:
  struct Call {
    std::string method;
    std::string path;
    Json body;
  };

  void SetUp() override {
    PlayerCoordinatorTest::SetUp();
    script->invokeHandler = [this](const Json& command) {
      Call call{command.value("method", ""), command.value("path", ""), command.value("body", Json())};
      {
        const std::lock_guard hold(lock);
        calls.push_back(call);
      }
      if (answer) return answer(call);
      return standIn(call);
    };
  }

  ScriptedEngine::Reply standIn(const Call& call) {
    const auto reply = backend.handle(call.method, call.path, asPlayer ? playerToken : hostToken(), call.body);
    if (reply.status != 200) {
      const std::string code = reply.body.contains("error") ? reply.body["error"].value("code", "") : "";
      return ScriptedEngine::Reply{Json(), std::make_exception_ptr(smart::ZYLSmartError(code, false, reply.status))};
    }
    return ScriptedEngine::Reply{reply.body.value("data", Json()), nullptr};
  }

  std::vector<Call> recorded() {
    const std::lock_guard hold(lock);
    return calls;
  }

  // A model of the host or the player client; the engine's protocol check is the real one.
  std::shared_ptr<InternetPairingModel> model(Mode mode, InternetRole role) {
    auto made = InternetPairingModel::create(
        mode, role == InternetRole::host ? hostClient : playerClient, sessions,
        InternetPairingModel::Engine{[](const Json& command) { return smart::ZYLSmartJSON::checked(command); },
                                     [brokers = brokers](smart::ZYLSmartBroker& broker, const Json& command) {
                                       return brokers->call(broker, command);
                                     }});
    made->dismiss = [this] { ++dismissals; };
    models.push_back(made);
    return made;
  }

  // Runs until the model's operation ended.
  bool settled(const InternetPairingModel& model) {
    return runUntil([&] { return !*model.busy.current(); });
  }

  // One step of virtual time, the main queue run after it.
  void pass(std::chrono::nanoseconds by) {
    clock.advance(by);
    queue.runPending();
  }

  std::string message(const InternetPairingModel& model) const { return *model.message.current(); }
  bool failed(const InternetPairingModel& model) const { return *model.messageFailed.current(); }

  // The engine commands other than backend calls: snapshots the clients asked for.
  std::size_t snapshotsAsked() const {
    std::size_t count = 0;
    for (const auto& command : script->commands())
      if (command.value("op", "") != "invoke") ++count;
    return count;
  }

  static std::string at(std::chrono::seconds ahead, zyl::test::backend::TimeForm form) {
    return zyl::test::backend::write_time(platform::wallNow() + ahead, form);
  }

  void TearDown() override {
    for (const auto& made : models) made->cancel();
    queue.runPending();
    models.clear();
    PlayerCoordinatorTest::TearDown();
  }

  std::mutex lock;
  std::vector<Call> calls;
  std::function<ScriptedEngine::Reply(const Call&)> answer;
  bool asPlayer = false;
  int dismissals = 0;
  std::vector<std::shared_ptr<InternetPairingModel>> models;
};

}  // namespace zyl::player::test
