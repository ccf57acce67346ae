#pragma once
// A byte connection whose host answers each frame as it arrives, by "op":
// the binding, "state" with the scripted state, "capture" with the scripted
// epoch, every other action and input with "ok". Requests are recorded;
// the replies to chosen ops can be held back until let go. Closed, sends
// and reads fail as a closed TLS connection's; so do they once a binding
// it was told to refuse has closed it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-host/desktop-input/tests/input_fixture.hpp"
#include "stream-player/extensions/desktop_byte_connection.hpp"

namespace zyl::test {

class AnsweringHost : public player::DesktopByteConnection {
 public:
  struct Request {
    std::uint16_t kind;
    platform::Json object;
  };

  AnsweringHost(std::string fingerprint, std::string source)
      : fingerprint_(std::move(fingerprint)), source_(std::move(source)) {}

  const std::string& peerFingerprint() const override { return fingerprint_; }

  void send(platform::ByteView bytes) override {
    namespace Frame = host::ExtensionWire;
    const auto header = Frame::Header::decode(platform::ByteView(bytes.data(), Frame::Header::kSize));
    const auto object = Frame::object(
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + Frame::Header::kSize, header.size));
    std::lock_guard guard(lock_);
    if (closed_) throw core::ZYLSecureTransportError::disconnected();
    requests_.push_back({header.kind, object});
    if (refusesBinding_ && !object.contains("op")) {
      // As the host refuses a binding: the channel ends, nothing is sent.
      closed_ = true;
      changed_.notify_all();
      return;
    }
    const auto reply = host::input_test::frame(static_cast<std::uint16_t>(header.kind + 1), header.sequence,
                                               answer(header.kind, object));
    const std::string op = object.value("op", std::string());
    if (held_.count(op) != 0) {
      waiting_.push_back(reply);
    } else {
      inbound_.insert(inbound_.end(), reply.begin(), reply.end());
    }
    changed_.notify_all();
  }

  platform::Bytes receiveExactly(std::int64_t count, platform::Nanoseconds) override {
    std::unique_lock guard(lock_);
    const auto size = static_cast<std::size_t>(count);
    changed_.wait(guard, [&] { return closed_ || inbound_.size() >= size; });
    if (closed_) throw core::ZYLSecureTransportError::disconnected();
    platform::Bytes bytes(inbound_.begin(), inbound_.begin() + static_cast<std::ptrdiff_t>(size));
    inbound_.erase(inbound_.begin(), inbound_.begin() + static_cast<std::ptrdiff_t>(size));
    return bytes;
  }

  void close() override {
    std::lock_guard guard(lock_);
    closed_ = true;
    changed_.notify_all();
  }

  // The binding is refused the host's way: the channel closes unanswered.
  void refuseBinding() {
    std::lock_guard guard(lock_);
    refusesBinding_ = true;
  }
  // Replies to `op` wait until letGo().
  void hold(const std::string& op) {
    std::lock_guard guard(lock_);
    held_.insert(op);
  }
  void letGo() {
    std::lock_guard guard(lock_);
    held_.clear();
    for (const auto& reply : waiting_) inbound_.insert(inbound_.end(), reply.begin(), reply.end());
    waiting_.clear();
    changed_.notify_all();
  }
  bool holding() const {
    std::lock_guard guard(lock_);
    return !waiting_.empty();
  }
  void setState(platform::Json state) {
    std::lock_guard guard(lock_);
    state_ = std::move(state);
  }
  // The capture reply's members beside "status".
  void setCapture(platform::Json capture) {
    std::lock_guard guard(lock_);
    capture_ = std::move(capture);
  }
  void setInput(platform::Json input) {
    std::lock_guard guard(lock_);
    input_ = std::move(input);
  }
  bool closed() const {
    std::lock_guard guard(lock_);
    return closed_;
  }
  std::vector<Request> requests() const {
    std::lock_guard guard(lock_);
    return requests_;
  }
  // The ops of the requests, "state" polls left out.
  std::vector<std::string> actions() const {
    std::vector<std::string> ops;
    for (const auto& request : requests()) {
      const auto op = request.object.value("op", std::string("binding"));
      if (op != "state") ops.push_back(op);
    }
    return ops;
  }
  std::vector<platform::Json> batches() const {
    std::vector<platform::Json> sent;
    for (const auto& request : requests())
      if (request.kind == 3) sent.push_back(request.object["events"]);
    return sent;
  }

 private:
  platform::Json answer(std::uint16_t kind, const platform::Json& object) const {
    platform::Json reply = platform::Json::object();
    const std::string op = object.value("op", std::string());
    if (kind == 3) {
      reply = input_;
    } else if (op.empty()) {
      reply["sourceGeneration"] = source_;
    } else if (op == "state") {
      reply = state_;
    } else if (op == "capture") {
      reply = capture_;
    } else if (op == "showWindowsSignIn") {
      reply["status"] = "completed";
    }
    if (!reply.contains("status")) reply["status"] = "ok";
    return reply;
  }

  const std::string fingerprint_;
  const std::string source_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::uint8_t> inbound_;
  std::vector<platform::Bytes> waiting_;
  std::set<std::string> held_;
  std::vector<Request> requests_;
  platform::Json state_ = platform::Json{{"ready", true}};
  platform::Json capture_ = platform::Json{{"ownerEpoch", "5"}};
  platform::Json input_ = platform::Json::object();
  bool closed_ = false;
  bool refusesBinding_ = false;
};

}  // namespace zyl::test
