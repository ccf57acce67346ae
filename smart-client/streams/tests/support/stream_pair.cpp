/*
 * Simulates a data channel between two byte streams inside one process. What one stream sends is
 * cut into pieces and pushed into the other, at once on the sender's thread or, with a delay,
 * later by a courier thread. One mutex guards the queue, counters and hooks; it is released before
 * a stream is pushed to or closed and before a hook runs, so that these may call back in.
 */
#include "smart-client/streams/tests/support/stream_pair.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zyl::test::smart {

using zyl::smart::ZYLSmartByteBudget;
using zyl::smart::ZYLSmartByteStream;

struct StreamPair::State {
  struct Piece {
    std::chrono::steady_clock::time_point due;
    Side to;
    platform::Bytes bytes;
  };

  Wire wire;
  std::shared_ptr<ZYLSmartByteBudget> budgets[2] = {std::make_shared<ZYLSmartByteBudget>(),
                                                    std::make_shared<ZYLSmartByteBudget>()};
  std::shared_ptr<ZYLSmartByteStream> streams[2];
  mutable std::mutex mutex;
  std::condition_variable_any arrived;
  std::deque<Piece> pieces;            // on their way, when delayed
  std::int64_t inFlight[2] = {0, 0};   // bytes on their way to each side
  int ends[2] = {0, 0};
  std::int64_t sent[2] = {0, 0};
  std::function<void()> hooks[2];
  std::jthread courier;

  static Side other(Side side) { return side == client ? server : client; }

  std::int64_t send(Side from, platform::ByteView chunk) {
    const Side to = other(from);
    const auto size = static_cast<std::int64_t>(chunk.size());
    std::unique_lock lock(mutex);
    if (!streams[to]->current()) return -1;
    // All or nothing: 0 means no room yet and takes no byte, -1 a closed receiver. Bytes on their
    // way count as unread, otherwise delayed chunks could together overrun the receiver's budget.
    if (budgets[to]->used() + inFlight[to] + size > ZYLSmartByteStream::kMostUnread) return 0;
    sent[from] += size;
    // A split of 0 keeps the chunk whole; with 7, a chunk of 20 bytes becomes 7, 7 and 6.
    const std::size_t step = wire.split == 0 ? chunk.size() : wire.split;
    if (wire.delay.count() > 0) {
      const auto due = std::chrono::steady_clock::now() + wire.delay;
      for (std::size_t at = 0; at < chunk.size(); at += step) {
        const auto piece = chunk.subspan(at, std::min(step, chunk.size() - at));
        pieces.push_back({due, to, platform::Bytes(piece.begin(), piece.end())});
      }
      inFlight[to] += size;
      lock.unlock();
      arrived.notify_one();
      return size;
    }
    lock.unlock();
    for (std::size_t at = 0; at < chunk.size(); at += step) {
      const auto piece = chunk.subspan(at, std::min(step, chunk.size() - at));
      if (!streams[to]->push(platform::Bytes(piece.begin(), piece.end()))) return -1;
    }
    return size;
  }

  void end(Side side) {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex);
      ++ends[side];
      hook = hooks[side];
    }
    streams[other(side)]->remoteClosed();
    if (hook) hook();
  }

  void deliver(std::stop_token stop) {
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
      if (pieces.empty()) {
        arrived.wait(lock, stop, [&] { return !pieces.empty(); });
        continue;
      }
      // The predicate is never true, so this sleeps until the front piece is due or a stop is
      // asked for. The front stays the earliest, because all pieces share one delay and get their
      // due time under the lock.
      if (arrived.wait_until(lock, stop, pieces.front().due, [] { return false; })) continue;
      if (stop.stop_requested() || std::chrono::steady_clock::now() < pieces.front().due) continue;
      Piece piece = std::move(pieces.front());
      pieces.pop_front();
      const auto size = static_cast<std::int64_t>(piece.bytes.size());
      lock.unlock();
      streams[piece.to]->push(std::move(piece.bytes));
      lock.lock();
      // Taken off only after the push, so for a moment the bytes may count twice but never go
      // uncounted, and send() cannot overfill the stream.
      inFlight[piece.to] -= size;
    }
  }
};

StreamPair::StreamPair(Wire wire) : state_(std::make_shared<State>()) {
  state_->wire = wire;
  // The state owns the streams and they own these callbacks; a shared_ptr here would make a cycle
  // that is never freed. Once the state is gone, a send gives -1.
  const std::weak_ptr<State> weak = state_;
  for (const Side side : {client, server}) {
    state_->streams[side] = std::make_shared<ZYLSmartByteStream>(
        [weak, side](platform::ByteView chunk) -> std::int64_t {
          const auto state = weak.lock();
          return state ? state->send(side, chunk) : -1;
        },
        [weak, side] {
          if (const auto state = weak.lock()) state->end(side);
        },
        state_->budgets[side]);
  }
  if (wire.delay.count() > 0)
    state_->courier = std::jthread([state = state_.get()](std::stop_token stop) { state->deliver(stop); });
}

StreamPair::~StreamPair() {
  // The courier works on a raw pointer, so it is stopped and joined while state_ still holds the
  // state. Without a delay there is no thread to join.
  if (state_->courier.joinable()) {
    state_->courier.request_stop();
    state_->courier.join();
  }
}

std::shared_ptr<ZYLSmartByteStream> StreamPair::stream(Side side) const { return state_->streams[side]; }

const ZYLSmartByteBudget& StreamPair::budget(Side side) const { return *state_->budgets[side]; }

int StreamPair::ends(Side side) const {
  std::lock_guard lock(state_->mutex);
  return state_->ends[side];
}

std::int64_t StreamPair::sent(Side side) const {
  std::lock_guard lock(state_->mutex);
  return state_->sent[side];
}

void StreamPair::onEnd(Side side, std::function<void()> hook) {
  std::lock_guard lock(state_->mutex);
  state_->hooks[side] = std::move(hook);
}

}  // namespace zyl::test::smart
