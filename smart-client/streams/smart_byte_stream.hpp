#pragma once
// One data channel of a smart session seen as an ordered, bounded byte
// stream with a non-blocking read and write. The session pushes the
// channel's inbound messages in; the pinned TLS layer reads and writes it.
// The stream knows nothing of the data channel: it is given a closure that
// sends one chunk and one that ends the channel.
//
// Every method may be called from any thread. The stream's lock guards its
// queue and counters; the budget's lock is taken only while the stream's is
// held (stream, then budget) or alone on destruction. `send` and `end` are
// always called without the stream's lock, so they may call back into it;
// neither may throw.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "platform/clock.hpp"
#include "platform/keychain.hpp"

namespace zyl::smart {

// The bytes buffered and not yet read by all streams of one session.
class ZYLSmartByteBudget {
 public:
  // A peer can make one session hold at most this many unread bytes.
  static constexpr std::int64_t kMostUnread = 4'194'304;

  ZYLSmartByteBudget() = default;
  ZYLSmartByteBudget(const ZYLSmartByteBudget&) = delete;
  ZYLSmartByteBudget& operator=(const ZYLSmartByteBudget&) = delete;

  std::int64_t used() const;

 private:
  friend class ZYLSmartByteStream;
  mutable std::mutex lock_;
  std::int64_t used_ = 0;
};

class ZYLSmartByteStream {
 public:
  // Hands one outbound chunk to the session: its size when all of it was
  // taken, 0 when nothing can be taken for now, -1 when the channel is gone.
  using Send = std::function<std::int64_t(platform::ByteView chunk)>;
  // Asks the session to close the data channel.
  using End = std::function<void()>;

  // The largest chunk pushed or written.
  static constexpr std::int64_t kLargestChunk = 65'536;
  // A peer can make one stream hold at most this many unread bytes.
  static constexpr std::int64_t kMostUnread = 262'144;

  // Open and empty, on a budget of its own.
  ZYLSmartByteStream(Send send, End end);
  // Open and empty, sharing the session's budget.
  ZYLSmartByteStream(Send send, End end, std::shared_ptr<ZYLSmartByteBudget> budget);
  // Gives the bytes still unread back to the budget; `end` is not called.
  ~ZYLSmartByteStream();
  ZYLSmartByteStream(const ZYLSmartByteStream&) = delete;
  ZYLSmartByteStream& operator=(const ZYLSmartByteStream&) = delete;

  // One inbound message, kept as it is. False refuses it and closes the
  // stream: when closed already, empty, longer than kLargestChunk, or over
  // the stream's or the budget's limit. Bytes queued before stay readable.
  bool push(platform::Bytes chunk);
  // Copies up to `into.size()` bytes from the oldest chunk (never across
  // two): the count copied, 0 when open with nothing buffered, -1 when
  // `into` is empty or the stream is closed and drained.
  std::int64_t read(std::span<std::uint8_t> into);
  // What `send` returns for the chunk, or -1 without calling it when the
  // stream is closed, the chunk empty or longer than kLargestChunk.
  std::int64_t write(platform::ByteView chunk);
  // Local close: drops unread bytes and calls `end` if the stream was open.
  void close();
  // The peer closed the channel: drops unread bytes; `end` is not called.
  void remoteClosed();
  bool current() const;
  // Returns once there is something to read or the stream is closed (true),
  // or after `longest` (false). Under a test clock the time passes at once.
  bool waitReadable(platform::Nanoseconds longest);
  // True once close() ended the stream while it was open: bytes the peer
  // sent before it heard of that are no fault of the peer.
  bool closedHere() const;

 private:
  // Closes and empties under the held lock; true when it was open.
  bool shut();

  mutable std::mutex lock_;
  // Signalled when a chunk arrives and when the stream closes.
  std::condition_variable readable_;
  std::deque<platform::Bytes> queue_;  // never holds an empty chunk
  std::int64_t offset_ = 0;           // consumed from the first chunk
  std::int64_t bytes_ = 0;            // unread over the whole queue
  bool open_ = true;
  bool closedHere_ = false;
  Send send_;
  End end_;
  std::shared_ptr<ZYLSmartByteBudget> budget_;
};

}  // namespace zyl::smart
