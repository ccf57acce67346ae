#pragma once
// The smart engine and the codec side as an internet client's tests script
// them: accounts and brokers are real engine objects (over a temporary
// store, with no backend behind them), but what the account's operations
// answer, what a broker's "supported" says, the library verification and
// the codec inventory come from the script. Answers go out at once on the
// calling thread unless held. Any thread.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "stream-player/account/internet_engine.hpp"

namespace zyl::player::test {

using platform::Json;

class ScriptedEngine : public std::enable_shared_from_this<ScriptedEngine> {
 public:
  using Completion = smart::ZYLSmartAccount::Completion;
  // What one account operation answers: a value, or an engine failure.
  struct Reply {
    Json value;
    std::exception_ptr failure;
  };

  explicit ScriptedEngine(std::filesystem::path folder) : folder_(std::move(folder)) {}

  static Reply failure(std::string code, bool authentication) {
    return Reply{Json(), std::make_exception_ptr(smart::ZYLSmartError(std::move(code), authentication, 0))};
  }

  InternetEngine engine() {
    // Held strongly: a client may outlive the test's handle on its script.
    const std::shared_ptr<ScriptedEngine> script = shared_from_this();
    InternetEngine made;
    made.makeAccount = [script](InternetRole role, const std::filesystem::path&, Json, smart::ZYLSmartAccount::Sign) {
      const auto& self = script;
      {
        const std::lock_guard hold(self->lock_);
        ++self->accountsAsked_;
        if (self->accountFailure) std::rethrow_exception(self->accountFailure);
      }
      // A real engine account that never meets a backend.
      return smart::ZYLSmartAccount::create(
          rawValue(role), self->folder_ / (std::string(rawValue(role)) + "-device.json"),
          Json{{"native_id", "native"}, {"fingerprint", std::string(64, 'a')}, {"public_key", ""}},
          [](std::span<const std::uint8_t>) -> std::vector<std::uint8_t> { throw std::runtime_error("no key"); },
          [](const Json&) -> Json { throw smart::ZYLSmartError("service_unavailable", false, 0); });
    };
    made.perform = [script](smart::ZYLSmartAccount&, const Json& command, Completion completion) {
      const auto& self = script;
      Reply reply;
      {
        const std::lock_guard hold(self->lock_);
        self->commands_.push_back(command);
        if (command.value("op", "") == "invoke") {
          reply = self->invokeHandler ? self->invokeHandler(command) : self->invokeReply;
        } else if (!self->replies.empty()) {
          reply = std::move(self->replies.front());
          self->replies.pop_front();
        } else {
          reply = Reply{self->snapshot, nullptr};
        }
        if (self->holding) {
          self->held_.emplace_back(std::move(completion), std::move(reply));
          return;
        }
      }
      completion(reply.failure, reply.value);
    };
    made.makeBroker = [script](InternetEngine::Account account, std::uint16_t mask) {
      const auto& self = script;
      {
        const std::lock_guard hold(self->lock_);
        self->brokerMasks_.push_back(mask);
        if (self->brokerFails) throw smart::ZYLSmartError("broker_unavailable", false, 0);
      }
      return smart::ZYLSmartBroker::create(std::move(account), mask);
    };
    made.brokerCall = [script](smart::ZYLSmartBroker&, const Json& command) {
      const auto& self = script;
      const std::lock_guard hold(self->lock_);
      if (command.value("op", "") != "supported") throw std::logic_error("unexpected broker call");
      if (self->supportedFails) throw smart::ZYLSmartError("internet_backend", false, 0);
      return self->supported;
    };
    made.closeBroker = [script](smart::ZYLSmartBroker&) {
      const auto& self = script;
      const std::lock_guard hold(self->lock_);
      ++self->brokerCloses_;
    };
    made.verifiedCodecMask = [script] {
      const auto& self = script;
      const std::lock_guard hold(self->lock_);
      ++self->verifications_;
      if (self->verificationFailure) std::rethrow_exception(self->verificationFailure);
      return self->verifiedMask;
    };
    made.inspectionChecking = [script] {
      const auto& self = script;
      const std::lock_guard hold(self->lock_);
      return self->checking;
    };
    made.inventoryIdentity = [script] {
      const auto& self = script;
      const std::lock_guard hold(self->lock_);
      return self->inventory;
    };
    made.detect = [script](const host::RuntimeCodecProfile& profile, bool encode, bool decode, bool force) {
      const auto& self = script;
      const std::lock_guard hold(self->lock_);
      self->detections_.push_back(Detection{profile, encode, decode, force});
      // Hardware cells of every codec the script proves, for the profile asked.
      host::test::FakeProbeRunner runner;
      host::RuntimeCodecMatrix matrix{{}, profile};
      for (const auto codec : self->provenCodecs) {
        if (encode)
          matrix.entries.push_back(
              runner.probeEncoder(codec, profile, std::nullopt, host::StreamEncoderMode::hardwareOnly, std::nullopt));
        if (decode) matrix.entries.push_back(runner.probeDecoder(codec, profile, std::nullopt));
      }
      return matrix;
    };
    return made;
  }

  // Answers every held operation, in order.
  void release() {
    std::deque<std::pair<Completion, Reply>> due;
    {
      const std::lock_guard hold(lock_);
      holding = false;
      due.swap(held_);
    }
    for (auto& [completion, reply] : due) completion(reply.failure, reply.value);
  }

  struct Detection {
    host::RuntimeCodecProfile profile;
    bool encode = false;
    bool decode = false;
    bool force = false;
  };

  std::vector<Json> commands() const {
    const std::lock_guard hold(lock_);
    return commands_;
  }
  std::size_t heldCount() const {
    const std::lock_guard hold(lock_);
    return held_.size();
  }
  int accountsAsked() const {
    const std::lock_guard hold(lock_);
    return accountsAsked_;
  }
  std::vector<std::uint16_t> brokerMasks() const {
    const std::lock_guard hold(lock_);
    return brokerMasks_;
  }
  int brokerCloses() const {
    const std::lock_guard hold(lock_);
    return brokerCloses_;
  }
  int verifications() const {
    const std::lock_guard hold(lock_);
    return verifications_;
  }
  std::vector<Detection> detections() const {
    const std::lock_guard hold(lock_);
    return detections_;
  }

  // The script; set from the test thread, read under the lock.
  template <class F>
  void change(F&& edit) {
    const std::lock_guard hold(lock_);
    edit(*this);
  }

  Json snapshot = Json::object();        // the answer when no reply is queued
  std::deque<Reply> replies;             // answers taken first, in order
  Reply invokeReply{Json{{"ok", "yes"}}, nullptr};
  // When set, answers every "invoke" in place of invokeReply (under the lock).
  std::function<Reply(const Json& command)> invokeHandler;
  bool holding = false;                  // keep answers until release()
  std::exception_ptr accountFailure;
  bool brokerFails = false;
  Json supported = true;
  bool supportedFails = false;
  std::exception_ptr verificationFailure;
  std::uint16_t verifiedMask = 0x10A;
  bool checking = false;
  std::pair<std::string, std::uint64_t> inventory{"linux-test", 1};
  std::vector<host::RuntimeVideoCodec> provenCodecs{host::RuntimeVideoCodec::h264, host::RuntimeVideoCodec::hevc,
                                                     host::RuntimeVideoCodec::av1};

 private:
  const std::filesystem::path folder_;
  mutable std::mutex lock_;
  std::vector<Json> commands_;
  std::deque<std::pair<Completion, Reply>> held_;
  int accountsAsked_ = 0;
  std::vector<std::uint16_t> brokerMasks_;
  int brokerCloses_ = 0;
  int verifications_ = 0;
  std::vector<Detection> detections_;
};

}  // namespace zyl::player::test
