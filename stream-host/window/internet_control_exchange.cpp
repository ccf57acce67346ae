#include "stream-host/window/internet_control_exchange.hpp"

#include <atomic>
#include <exception>

#include "platform/clock.hpp"
#include "platform/serial_queue.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"

namespace zyl::host {
namespace {

using platform::Json;

// Closes the channel when a step outlives its bound. Steps are numbered;
// a later step, or the end, disarms the earlier one's timer.
class StepWatch {
 public:
  StepWatch(std::shared_ptr<smart::ZYLSmartTLSChannel> channel, std::chrono::nanoseconds bound)
      : channel_(std::move(channel)), bound_(bound) {}
  ~StepWatch() { ++*step_; }
  StepWatch(const StepWatch&) = delete;
  StepWatch& operator=(const StepWatch&) = delete;

  void arm() {
    const auto armed = ++*step_;
    queue().after(bound_, [step = step_, armed, channel = std::weak_ptr(channel_)] {
      if (step->load() != armed) return;
      if (const auto open = channel.lock()) open->close();
    });
  }
  void disarm() { ++*step_; }

 private:
  // One timer thread for every exchange; a pending timer holds only weak state.
  static platform::SerialQueue& queue() {
    static platform::SerialQueue watches("com.zyl.stream.linux.internet-control-watch");
    return watches;
  }

  std::shared_ptr<smart::ZYLSmartTLSChannel> channel_;
  const std::chrono::nanoseconds bound_;
  std::shared_ptr<std::atomic<std::uint64_t>> step_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

void send(smart::ZYLSmartTLSChannel& channel, const std::string& line) {
  channel.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
}

// A stream drops what its reader has not taken once this end closes: give
// the player the time of one read to take the reply and end the channel.
void awaitPlayerClose(const smart::ZYLSmartByteStream& stream) {
  const auto deadline = platform::monotonicNow() + smart::ZYLSmartTLSChannel::kReceiveDeadline;
  while (stream.current() && platform::monotonicNow() < deadline) {
    platform::sleepFor(smart::ZYLSmartTLSChannel::kPollingPause);
  }
}

}  // namespace

void serveInternetControl(const InternetControlExchange& exchange) {
  const auto& stream = exchange.stream;
  std::shared_ptr<smart::ZYLSmartTLSChannel> channel;
  try {
    channel = std::make_shared<smart::ZYLSmartTLSChannel>(stream, exchange.identity(), exchange.route.peerKey, true,
                                                          "Internet", smart::ZYLSmartFence::make());
  } catch (const std::exception&) {
    return stream->close();
  }
  try {
    StepWatch watch(channel, exchange.stepBound);
    watch.arm();
    channel->start();
    watch.arm();
    const Json request = smart::ZYLSmartControl::line(*channel, InternetControlExchange::kLargestLine);
    watch.disarm();
    const auto answer = exchange.control(request);
    send(*channel, smart::DesktopWire::encode(answer.reply, InternetControlExchange::kLargestLine) + "\n");
    if (answer.pending && exchange.route.presentOnce(answer.pending->requestID)) {
      exchange.route.callBroker(
          Json{{"op", "check_pair"}, {"access", exchange.route.access}, {"request", answer.pending->requestID}});
    }
    awaitPlayerClose(*stream);
    channel->close();
  } catch (const std::exception&) {
    channel->close();
    stream->close();
  }
}

}  // namespace zyl::host
