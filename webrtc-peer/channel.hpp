#pragma once
// One data channel of a peer: the stack's channel, what this side knows of
// it, and the bytes waiting to be sent on it. Owned jointly by the peer's
// channel table and write index; it holds its peer only weakly, and the
// stack's channel knows it only as its observer, whose calls just post
// tasks to the peer's signaling thread.
//
// Everything but the atomics and the queue is touched on the signaling
// thread only; the queue and queued_bytes are guarded by `mutex`, taken
// after the peer's write-index mutex when both are needed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "api/data_channel_interface.h"
#include "api/scoped_refptr.h"
#include "rtc_base/copy_on_write_buffer.h"

namespace zyl::internet::webrtc {

class Peer;

class Channel final : public ::webrtc::DataChannelObserver {
 public:
  Channel(std::weak_ptr<Peer> peer, rtc::scoped_refptr<::webrtc::DataChannelInterface> stack, std::string kind,
          std::string stream_id, bool local);

  void OnStateChange() override;
  void OnMessage(const ::webrtc::DataBuffer& buffer) override;
  void OnBufferedAmountChange(std::uint64_t sent_data_size) override;

  // In the order the channel record lists them.
  const std::weak_ptr<Peer> peer;
  const rtc::scoped_refptr<::webrtc::DataChannelInterface> stack;
  ::webrtc::DataChannelInterface::DataState state = ::webrtc::DataChannelInterface::kConnecting;
  const std::string kind;
  const std::string stream_id;
  const bool local;
  bool metadata_sent = false;
  bool metadata_received = false;
  bool announced = false;
  bool retired = false;
  std::atomic<bool> writable{false};
  std::atomic<bool> closed{false};
  std::atomic<bool> close_requested{false};
  std::chrono::steady_clock::time_point close_deadline{};
  std::mutex mutex;
  // Sent as they are: the stack shares a buffer instead of copying it.
  std::deque<rtc::CopyOnWriteBuffer> queue;
  std::uint64_t queued_bytes = 0;
};

}  // namespace zyl::internet::webrtc
