/*
 * Passes frames from push() to one worker thread through a deque guarded by a lock and a condition
 * variable. The queue and the worker share ownership of that state, so it stays valid for
 * whichever ends last.
 */
#include "stream-host/sender/video_send_queue.hpp"

#include <algorithm>

namespace zyl::host {

// A capacity of 0 is raised to 1.
VideoSendQueue::VideoSendQueue(Send send, std::size_t capacity)
    : state_(std::make_shared<State>(std::move(send), std::max<std::size_t>(capacity, 1))),
      thread_([state = state_](std::stop_token stop) { run(*state, stop); }) {}

VideoSendQueue::~VideoSendQueue() {
  thread_.request_stop();
  // The last owner may be the frame being sent (its sender's feedback can
  // end the capture): that thread cannot wait for itself, and ends on its own.
  if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
}

std::size_t VideoSendQueue::push(QueuedVideoFrame frame) {
  State& state = *state_;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(state.lock);
    if (state.frames.size() >= state.capacity) {
      const auto oldest =
          std::find_if(state.frames.begin(), state.frames.end(), [](const auto& waiting) { return !waiting.keyFrame; });
      if (oldest != state.frames.end()) {
        state.frames.erase(oldest);
        dropped = 1;
      } else if (!frame.keyFrame) {
        // Only key frames are waiting, so a non-key newcomer is refused; a key frame is added
        // beyond the capacity.
        return 1;
      }
    }
    state.frames.push_back(std::move(frame));
  }
  state.waiting.notify_one();
  return dropped;
}

void VideoSendQueue::run(State& state, std::stop_token stop) {
  while (true) {
    QueuedVideoFrame frame;
    {
      std::unique_lock lock(state.lock);
      // The wait also returns true when a stop comes with frames still waiting, hence the second
      // test.
      if (!state.waiting.wait(lock, stop, [&] { return !state.frames.empty(); }) || stop.stop_requested()) return;
      frame = std::move(state.frames.front());
      state.frames.pop_front();
    }
    // Runs with the lock released, so push() can add frames meanwhile.
    state.send(frame);
  }
}

}  // namespace zyl::host
