#pragma once
// Encoded video frames on their way to the sender: the encoder hands each
// frame over without waiting, and the queue's own thread sends them in
// order, so a frame's pacing never holds up the next encode. At most
// `capacity` frames wait; a frame arriving at a full queue drops the oldest
// waiting non-key frame (itself when it is the only one). Key frames are
// never dropped, so only key frames can make the queue longer.
//
// push() may be called from one thread at a time; `send` runs on the
// queue's thread. Destruction stops the thread after the frame being sent;
// frames still waiting are not sent.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace zyl::host {

struct QueuedVideoFrame {
  std::vector<std::uint8_t> data;
  std::uint32_t frameID = 0;
  std::uint64_t timestampMicros = 0;
  bool keyFrame = false;
};

class VideoSendQueue {
 public:
  using Send = std::function<void(const QueuedVideoFrame&)>;
  static constexpr std::size_t kDefaultCapacity = 2;

  explicit VideoSendQueue(Send send, std::size_t capacity = kDefaultCapacity);
  ~VideoSendQueue();
  VideoSendQueue(const VideoSendQueue&) = delete;
  VideoSendQueue& operator=(const VideoSendQueue&) = delete;

  // Never blocks on the sending. Returns how many frames were dropped (0 or 1).
  std::size_t push(QueuedVideoFrame frame);

 private:
  // Shared with the thread, which may outlive the queue (see the destructor).
  struct State {
    State(Send s, std::size_t c) : send(std::move(s)), capacity(c) {}
    Send send;
    std::size_t capacity;
    std::mutex lock;
    std::condition_variable_any waiting;
    std::deque<QueuedVideoFrame> frames;
  };
  static void run(State& state, std::stop_token stop);

  std::shared_ptr<State> state_;
  std::jthread thread_;
};

}  // namespace zyl::host
