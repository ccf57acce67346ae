#include "stream-player/extensions/extension_channel.hpp"

#include <atomic>
#include <future>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/main_queue.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-host/desktop/extension_wire.hpp"

namespace zyl::player {
namespace {

namespace Wire = smart::DesktopWire;
namespace Frame = host::ExtensionWire;
using platform::Json;

constexpr std::size_t kWordLimit = 128;

bool acceptedStatus(std::string_view status) {
  return status == "ok" || status == "pending" || status == "accepted" || status == "completed" ||
         status == "applied";
}

// Reports an outcome once; dropped unreported (its task discarded because
// the channel went away), it reports unavailable so no waiter hangs.
class Completion {
 public:
  explicit Completion(ExtensionChannel::Done done) : done_(std::move(done)) {}
  ~Completion() {
    if (done_) report({std::nullopt, std::make_exception_ptr(ExtensionFailure::unavailable())});
  }
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  void report(ExtensionChannel::Outcome outcome) { std::exchange(done_, nullptr)(std::move(outcome)); }

 private:
  ExtensionChannel::Done done_;
};

// Closes the connection when the exchange's deadline passes first.
class Watchdog {
 public:
  Watchdog(platform::SerialQueue& queue, platform::Nanoseconds deadline,
           std::shared_ptr<DesktopByteConnection> connection)
      : cancelled_(std::make_shared<std::atomic<bool>>(false)) {
    queue.at(deadline, [cancelled = cancelled_, connection = std::move(connection)] {
      if (!cancelled->load()) connection->close();
    });
  }
  ~Watchdog() { cancelled_->store(true); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

// The epoch a kind-3 request carried, 0 when it is not a canonical decimal.
std::uint64_t sentEpoch(const Json& object) {
  try {
    return Frame::decimal(object, "ownerEpoch");
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

ExtensionChannel::ExtensionChannel(Passkey, std::shared_ptr<DesktopByteConnection> connection, DesktopTarget target,
                                   std::string sourceGeneration)
    : connection_(std::move(connection)),
      target_(std::move(target)),
      sourceGeneration_(std::move(sourceGeneration)),
      watchdog_("zyl.player.extension.watchdog"),
      exchanges_("zyl.player.extension") {}

ExtensionChannel::~ExtensionChannel() { connection_->close(); }

std::size_t ExtensionChannel::pending() const {
  std::lock_guard guard(lock_);
  return pending_;
}
std::uint64_t ExtensionChannel::ownerEpoch() const {
  std::lock_guard guard(lock_);
  return ownerEpoch_;
}
std::uint64_t ExtensionChannel::sequence() const {
  std::lock_guard guard(lock_);
  return sequence_;
}

void ExtensionChannel::enqueue(Json object, std::uint16_t kind, Done done) {
  {
    std::unique_lock guard(lock_);
    if (pending_ >= kOutstanding) {
      guard.unlock();
      // A host that stalls this long has lost the channel.
      connection_->close();
      done({std::nullopt, std::make_exception_ptr(ExtensionFailure::unavailable())});
      return;
    }
    ++pending_;
  }
  auto completion = std::make_shared<Completion>(std::move(done));
  exchanges_.async([this, object = std::move(object), kind, completion]() mutable {
    Outcome outcome;
    try {
      outcome.response = transact(std::move(object), kind);
    } catch (...) {
      outcome.error = std::current_exception();
    }
    {
      std::lock_guard guard(lock_);
      --pending_;
    }
    completion->report(std::move(outcome));
  });
}

ExtensionChannel::Response ExtensionChannel::requestBlocking(Json object, std::uint16_t kind) {
  std::promise<Outcome> answer;
  auto future = answer.get_future();
  enqueue(std::move(object), kind, [&answer](Outcome outcome) { answer.set_value(std::move(outcome)); });
  Outcome outcome = future.get();
  if (outcome.error) std::rethrow_exception(outcome.error);
  return std::move(*outcome.response);
}

platform::MainTask<ExtensionChannel::Response> ExtensionChannel::request(Json object, std::uint16_t kind) {
  // The task starts later on the main queue: it must not hold `this`.
  return awaitRequest(weak_from_this(), std::move(object), kind);
}

platform::MainTask<ExtensionChannel::Response> ExtensionChannel::awaitRequest(std::weak_ptr<ExtensionChannel> weak,
                                                                              Json object, std::uint16_t kind) {
  platform::OneShot<Outcome> answer;
  {
    auto channel = weak.lock();
    if (!channel) throw ExtensionFailure::unavailable();
    channel->enqueue(std::move(object), kind, [answer](Outcome outcome) {
      platform::MainQueue::async([answer, outcome = std::move(outcome)]() mutable { answer.give(std::move(outcome)); });
    });
  }
  Outcome outcome = co_await answer;
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(*outcome.response);
}

ExtensionChannel::Response ExtensionChannel::transact(Json object, std::uint16_t kind) {
  // Nothing is sent on a failure before the frame number is taken, so the
  // connection stays as it is.
  target_.check();
  if (kind != Frame::kControlRequest && kind != Frame::kInputRequest) throw Wire::Failure::invalid();
  if (!object.is_object()) throw Wire::Failure::invalid();
  std::uint64_t number = 0;
  {
    std::lock_guard guard(lock_);
    if (sequence_ == std::numeric_limits<std::uint64_t>::max()) throw ExtensionFailure::unavailable();
    if (kind == Frame::kInputRequest) {
      if (!object.contains("ownerEpoch")) object["ownerEpoch"] = std::to_string(ownerEpoch_);
      object["sourceGeneration"] = sourceGeneration_;
    }
    number = sequence_ + 1;
  }
  // An oversized payload fails here, before the number is used: the host
  // expects each frame to carry the last number + 1.
  const std::string payload = Frame::encode(object);
  {
    std::lock_guard guard(lock_);
    sequence_ = number;
  }
  try {
    return exchange(payload, kind, number);
  } catch (const ExtensionFailure& failure) {
    if (failure.kind() == ExtensionFailure::Case::rejected) throw;
    connection_->close();
    if (kind == Frame::kInputRequest) throw ExtensionFailure::unknownInput(sentEpoch(object), number);
    throw;
  } catch (...) {
    connection_->close();
    if (kind == Frame::kInputRequest) throw ExtensionFailure::unknownInput(sentEpoch(object), number);
    throw;
  }
}

ExtensionChannel::Response ExtensionChannel::exchange(const std::string& payload, std::uint16_t kind,
                                                     std::uint64_t number) {
  const auto header = Frame::Header{kind, static_cast<std::uint32_t>(payload.size()), 0, number}.encoded();
  platform::Bytes frame(header.begin(), header.end());
  frame.insert(frame.end(), payload.begin(), payload.end());

  const auto deadline = platform::monotonicNow() + kExchangeTime;
  const Watchdog watchdog(watchdog_, deadline, connection_);
  connection_->send(frame);
  const auto replyHeader = Frame::Header::decode(receiveBytes(Frame::Header::kSize, deadline));
  if (replyHeader.sequence != number || replyHeader.flags != 0 || replyHeader.kind != kind + 1)
    throw Wire::Failure::invalid();
  // decode() bounds the size, so a host makes us hold at most 65,536 bytes.
  const auto body = receiveBytes(replyHeader.size, deadline);
  Json reply = Frame::object(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));

  const std::string status = Wire::text(reply, "status", kWordLimit);
  if (status == "rejected") {
    const auto code = reply.find("code");
    throw ExtensionFailure::rejected(code != reply.end() && code->is_string() ? code->get<std::string>() : "failed");
  }
  if (status == "unknown") throw ExtensionFailure::unknown();
  if (reply.contains("ownerEpoch")) {
    const auto epoch = Frame::decimal(reply, "ownerEpoch");
    std::lock_guard guard(lock_);
    ownerEpoch_ = epoch;
  }
  if (!acceptedStatus(status)) throw Wire::Failure::invalid();
  target_.check();
  return Response{std::move(reply)};
}

platform::Bytes ExtensionChannel::receiveBytes(std::int64_t count, platform::Nanoseconds deadline) {
  const auto remaining = deadline - platform::monotonicNow();
  if (remaining <= platform::Nanoseconds::zero()) throw core::ZYLSecureTransportError::timeout();
  return connection_->receiveExactly(count, remaining);
}

}  // namespace zyl::player
