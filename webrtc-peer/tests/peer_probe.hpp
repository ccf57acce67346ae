#pragma once
// A peer driven in-process, over data channels of the test's own: the
// channel layer's rules without a second peer or a network. Every call runs
// on the peer's signaling thread, as the library's tasks do.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/data_channel_interface.h"
#include "api/make_ref_counted.h"
#include "platform/json.hpp"
#include "webrtc-peer/peer.hpp"

namespace zyl::internet::webrtc {

// A stack data channel whose properties, state and buffered amount the
// test sets; it keeps what is sent on it.
class FakeChannel : public ::webrtc::DataChannelInterface {
 public:
  FakeChannel(std::string label, std::string protocol, bool ordered = true,
              std::optional<int> retransmits = std::nullopt)
      : label_(std::move(label)), protocol_(std::move(protocol)), ordered_(ordered), retransmits_(retransmits) {}

  void RegisterObserver(::webrtc::DataChannelObserver* observer) override { observer_ = observer; }
  void UnregisterObserver() override { observer_ = nullptr; }
  std::string label() const override { return label_; }
  bool reliable() const override { return ordered_ && !retransmits_; }
  bool ordered() const override { return ordered_; }
  absl::optional<int> maxRetransmitsOpt() const override {
    return retransmits_ ? absl::optional<int>(*retransmits_) : absl::nullopt;
  }
  absl::optional<int> maxPacketLifeTime() const override { return absl::nullopt; }
  std::string protocol() const override { return protocol_; }
  int id() const override { return 0; }
  DataState state() const override { return state_; }
  uint32_t messages_sent() const override { return 0; }
  uint64_t bytes_sent() const override { return 0; }
  uint32_t messages_received() const override { return 0; }
  uint64_t bytes_received() const override { return 0; }
  uint64_t buffered_amount() const override { return buffered; }
  void Close() override {
    ++closes;
    set_state(kClosed);
  }
  bool Send(const ::webrtc::DataBuffer& buffer) override {
    if (!accept_sends) return false;
    std::lock_guard lock(mutex);
    sent.emplace_back(buffer.data.cdata(), buffer.data.cdata() + buffer.size());
    return true;
  }

  void set_state(DataState state) {
    state_ = state;
    if (auto* observer = observer_.load()) observer->OnStateChange();
  }
  // The other side's message, as the stack hands it over.
  void arrive(const std::string& bytes, bool binary = true) {
    observer_.load()->OnMessage(::webrtc::DataBuffer(rtc::CopyOnWriteBuffer(bytes.data(), bytes.size()), binary));
  }
  bool observed() const { return observer_ != nullptr; }

  std::atomic<std::uint64_t> buffered{0};
  std::atomic<bool> accept_sends{true};
  std::atomic<int> closes{0};
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> sent;

 private:
  const std::string label_;
  const std::string protocol_;
  const bool ordered_;
  const std::optional<int> retransmits_;
  std::atomic<DataState> state_{kConnecting};
  std::atomic<::webrtc::DataChannelObserver*> observer_{nullptr};
};

// What the application of the probed peer saw.
struct Application {
  std::mutex mutex;
  std::vector<platform::Json> events;
  std::vector<std::string> streams;
  std::vector<std::string> input_packets;
  std::atomic<int> permitted{1};
  std::function<void()> inside_permitted;
  // When set, called instead of recording (outside the lock).
  std::function<void(const platform::Json&)> on_event;
  std::function<void(std::uint32_t length)> on_stream;
  std::function<void(const void* bytes, std::uint32_t length)> on_input_packet;

  zyl_webrtc_callbacks callbacks();
  std::vector<platform::Json> seen();
  std::vector<std::string> kinds_of(const std::string& event);
};

class PeerProbe {
 public:
  PeerProbe(platform::Json document, Application& application);
  ~PeerProbe();

  // Runs `work` on the signaling thread; answers the code it threw, or "".
  std::string run(const std::function<void(Peer&)>& work);
  // What the peer would be after a binding that grants input.
  void bind_with_input();
  // Moves the peer's clock on.
  void skew(std::chrono::nanoseconds by);
  // Attaches a channel as the stack hands it over; answers the code or "".
  std::string attach(const rtc::scoped_refptr<FakeChannel>& channel, bool local = false);
  // Opens a channel at the stack, exchanges metadata and announces it.
  std::string announce(const rtc::scoped_refptr<FakeChannel>& channel, bool local = false);
  // The document the other side would send first on `channel`.
  std::string peer_metadata(const std::string& kind, const std::string& stream_id) const;
  std::int32_t write(const std::string& stream_id, const std::string& bytes);
  std::int32_t input(const std::string& bytes);
  bool closed() const { return peer_->closed(); }
  // Bound (unless `bound` is false) with `granted`, prepares the media
  // tracks; answers the code or "".
  std::string prepare_media(const Media& granted, bool bound = true);
  // What the host's video sender was set to, and which transceivers exist.
  ::webrtc::RtpParameters video_sender_parameters();
  bool has_video_transceiver();
  bool has_audio_transceiver();
  // Waits until every task posted so far has run.
  void settle();
  // Takes every place of the task queue (answers how many) once the tasks
  // already queued have run, and gives them back.
  int hold_task_queue();
  void release_task_queue(int held);
  // Keeps the signaling thread busy until the answered call is made, so
  // a posted task is seen before it runs.
  std::function<void()> pause_signaling_thread();
  // The stack answering a statistics request with an empty report.
  void deliver_statistics();
  bool statistics_in_flight() const;
  // Summarises a report given as its JSON text; answers the code or "".
  std::string publish_stats(const std::string& report);

  std::shared_ptr<Peer> peer_;
};

}  // namespace zyl::internet::webrtc
