// The C interface: the handle registry, argument bounds and the result of
// every export. No exception leaves this file.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "rtc_base/time_utils.h"
#include "platform/json.hpp"
#include "smart-bridge/contract/contract_numbers.hpp"
#include "webrtc-peer/peer.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::internet::webrtc {
namespace {

// Checked before the text is parsed. A length equal to the limit is still accepted.
constexpr std::uint32_t kLargestConfiguration = 16'384;
constexpr std::uint32_t kLargestBinding = 16'384;
// Counts peers registered at the same time, not peers ever created. Destroying one removes its
// entry first, so its place is free even while it is still shutting down.
constexpr std::size_t kMaximumPeers = 16;

// Starts at 1 because 0 has to mean "no handle": a handle is returned as a pointer, and a null
// pointer tells the caller that creation failed.
std::atomic<std::uintptr_t> next_handle{1};
// Guards the registry map only. It is released before initialize() or shutdown() is called on a
// peer, so a slow start or stop does not hold up exports for other handles.
std::mutex registry_mutex;
std::map<std::uintptr_t, std::shared_ptr<Peer>> registry;

// 0 once the counter is spent; handles are never reused.
std::uintptr_t draw_handle() {
  auto current = next_handle.load();
  do {
    // A failed exchange reloads `current`, so the limits are checked again on each round. If two
    // threads both read 5, one stores 6 and returns 5; the other's exchange fails, it sees 6,
    // stores 7 and returns 6.
    if (current == 0 || current == std::numeric_limits<std::uintptr_t>::max()) return 0;
  } while (!next_handle.compare_exchange_weak(current, current + 1));
  return current;
}

// The handle is only a number to look up and is never dereferenced, so null, unknown and destroyed
// handles all give an empty result. The returned reference keeps the peer alive for the rest of an
// export, even if another thread destroys the handle meanwhile.
std::shared_ptr<Peer> find(void* handle) {
  std::lock_guard lock(registry_mutex);
  const auto found = registry.find(reinterpret_cast<std::uintptr_t>(handle));
  return found == registry.end() ? nullptr : found->second;
}

// Shuts down peers destroyed from their own threads, where joining those
// threads would wait forever. Joined when the library is unloaded.
class Reaper {
 public:
  // Sets the flag under the mutex so that the waiting thread cannot miss it, then waits until the
  // thread has worked off its queue. If no peer was ever handed over, there is no thread to join.
  ~Reaper() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void hand_over(std::shared_ptr<Peer> peer) {
    std::lock_guard lock(mutex_);
    // The thread starts with the first peer handed over. It blocks on mutex_ until this method
    // returns, and by then the peer is in the queue.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    peers_.push_back(std::move(peer));
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !peers_.empty(); });
      // Reached with an empty queue only when stopping, so peers that were queued before the stop
      // are still shut down.
      if (peers_.empty()) return;
      auto peer = std::move(peers_.front());
      peers_.pop_front();
      // Shutdown joins the peer's threads and can take a while. Without the mutex held, other
      // peers can be handed over in the meantime.
      lock.unlock();
      peer->shutdown();
      // Released before locking again, so that if this was the last reference the peer's
      // destructor also runs outside the mutex.
      peer.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Peer>> peers_;
  bool stopping_ = false;
  std::thread thread_;
};

// Defined after the registry and so destroyed before it: the thread is joined while the registry
// still exists.
Reaper reaper;

void* create(const char* config, std::uint32_t length, const zyl_webrtc_callbacks& callbacks,
             const zyl_webrtc_video_backend& video, const zyl_webrtc_decoder_backend& decoder) {
  if (config == nullptr || length == 0 || length > kLargestConfiguration) return nullptr;
  // An exception from parsing passes through to zyl_webrtc_create, which turns it into null. No
  // handle has been drawn at this point.
  auto document = platform::parseJson(std::string_view(config, length));
  const auto handle = draw_handle();
  if (handle == 0) return nullptr;
  auto peer = std::make_shared<Peer>(std::move(document), callbacks, video, decoder, handle);
  {
    std::lock_guard lock(registry_mutex);
    // The count and the insertion share one lock, so two threads cannot both take the last place:
    // with 15 peers registered, the first gets in and the second sees 16 and is refused. The
    // refused handle number is not given out again.
    if (registry.size() >= kMaximumPeers) return nullptr;
    registry.emplace(handle, peer);
  }
  try {
    // The peer is registered before it starts, so its handle can already be looked up while
    // initialize() runs. If that throws, the entry is removed first, so no new lookup finds a peer
    // that is shutting down.
    peer->initialize();
  } catch (...) {
    {
      std::lock_guard lock(registry_mutex);
      registry.erase(handle);
    }
    peer->shutdown();
    return nullptr;
  }
  return reinterpret_cast<void*>(handle);
}

// The posting exports other than offer: 1 posted, 0 refused.
template <typename Work>
std::int32_t post(Peer& peer, const char* name, std::uint64_t bytes, Work&& work) {
  return peer.post(name, std::forward<Work>(work), bytes) ? 1 : 0;
}

// The limit for a session description in bytes; a local peer may send twice as much as others.
std::size_t largest_sdp(const Peer& peer) { return peer.local() ? 131'072 : 65'536; }

}  // namespace
}  // namespace zyl::internet::webrtc

using namespace zyl::internet::webrtc;

extern "C" {

uint32_t zyl_webrtc_abi(void) { return 3; }
uint32_t zyl_webrtc_connection_modes(void) { return 3; }
uint32_t zyl_webrtc_contract_revision(void) { return zyl::contract::transport; }
// Bits 1, 3 and 8 are set, which makes the value 2 + 8 + 256 = 266.
uint32_t zyl_webrtc_codec_mask(void) { return (1u << 1) | (1u << 3) | (1u << 8); }
// The stack's own microsecond clock, the same one FencedFrames reads for audio frames.
int64_t zyl_webrtc_now_us(void) { return rtc::TimeMicros(); }

void* zyl_webrtc_create(const char* config, uint32_t length, zyl_webrtc_callbacks callbacks,
                        zyl_webrtc_video_backend video, zyl_webrtc_decoder_backend decoder) {
  try {
    return create(config, length, callbacks, video, decoder);
  } catch (...) {
    return nullptr;
  }
}

int32_t zyl_webrtc_offer(void* handle, int32_t restart) {
  try {
    if (restart != 0 && restart != 1) return -1;
    const auto peer = find(handle);
    if (!peer) return -1;
    // Calls the peer directly and not through the helper, because a refused offer is reported as
    // -1 where the other posting exports give 0.
    return peer->post("offer", [restart](Peer& peer) { peer.offer(restart == 1); }, 0) ? 1 : -1;
  } catch (...) {
    return -1;
  }
}

int32_t zyl_webrtc_description(void* handle, const char* type, const char* sdp, int32_t negotiation_epoch) {
  try {
    // Looked up before the texts are read, since the limit for the SDP depends on the peer.
    const auto peer = find(handle);
    if (!peer) return -1;
    auto kind = bounded(type, 16);
    auto text = bounded(sdp, largest_sdp(*peer));
    // Taken before the text is moved into the task. Arguments are evaluated in no fixed order, so
    // text.size() inside the call could see an empty string.
    const auto bytes = text.size();
    return post(*peer, "description", bytes,
                [kind = std::move(kind), text = std::move(text), negotiation_epoch](Peer& peer) {
                  peer.description(kind, text, negotiation_epoch);
                });
  } catch (...) {
    return -1;
  }
}

int32_t zyl_webrtc_candidate(void* handle, const char* mid, int32_t mline_index, const char* candidate,
                             int32_t negotiation_epoch) {
  try {
    auto section = bounded(mid, 64);
    auto text = bounded(candidate, 8'192);
    const auto peer = find(handle);
    if (!peer) return -1;
    const auto bytes = text.size();
    return post(*peer, "candidate", bytes,
                [section = std::move(section), mline_index, text = std::move(text), negotiation_epoch](Peer& peer) {
                  peer.candidate(section, mline_index, text, negotiation_epoch);
                });
  } catch (...) {
    return -1;
  }
}

int32_t zyl_webrtc_open(void* handle, const char* kind, const char* stream_id) {
  try {
    auto kind_text = bounded(kind, 32);
    auto id = bounded(stream_id, 32);
    const auto peer = find(handle);
    if (!peer) return -1;
    return post(*peer, "open_channel", 0,
                [kind_text = std::move(kind_text), id = std::move(id)](Peer& peer) { peer.open(kind_text, id); });
  } catch (...) {
    return -1;
  }
}

int32_t zyl_webrtc_close_stream(void* handle, const char* stream_id) {
  try {
    auto id = bounded(stream_id, 32);
    const auto peer = find(handle);
    if (!peer) return -1;
    return post(*peer, "close_channel", 0, [id = std::move(id)](Peer& peer) { peer.close_stream(id); });
  } catch (...) {
    return -1;
  }
}

int32_t zyl_webrtc_bind(void* handle, const char* binding, uint32_t length) {
  try {
    if (binding == nullptr || length == 0 || length > kLargestBinding) return -1;
    // Copied because the task may run after this call has returned, when the caller's buffer can
    // be gone. The length is explicit, so the text needs no terminating zero.
    std::string text(binding, length);
    const auto peer = find(handle);
    if (!peer) return -1;
    return post(*peer, "bind", length, [text = std::move(text)](Peer& peer) { peer.bind(text); });
  } catch (...) {
    return -1;
  }
}

int32_t zyl_webrtc_write(void* handle, const char* stream_id, const void* bytes, uint32_t length) {
  try {
    const auto peer = find(handle);
    if (!peer) return -1;
    // Not posted as a task: the peer is called on the caller's thread and its own result is
    // returned. The same holds for the input, frame and audio exports below.
    return peer->write(bounded(stream_id, 32), bytes, length);
  } catch (...) {
    return -1;
  }
}

int32_t zyl_webrtc_input(void* handle, const void* bytes, uint32_t length) {
  try {
    const auto peer = find(handle);
    return peer ? peer->input(bytes, length) : -1;
  } catch (...) {
    return -1;
  }
}

int32_t zyl_webrtc_video(void* handle, const zyl_webrtc_frame* frame) {
  try {
    // A null frame skips the lookup and ends in the same 0 as an unknown handle.
    const auto peer = frame != nullptr ? find(handle) : nullptr;
    return peer ? peer->video(*frame) : 0;
  } catch (...) {
    return 0;
  }
}

int32_t zyl_webrtc_encoded_frame(void* handle, const zyl_webrtc_encoded* frame) {
  try {
    const auto peer = frame != nullptr ? find(handle) : nullptr;
    return peer ? peer->encoded_frame(*frame) : 0;
  } catch (...) {
    return 0;
  }
}

int32_t zyl_webrtc_drop_encoded(void* handle, uint32_t, uint32_t media_epoch) {
  try {
    const auto peer = find(handle);
    return peer ? peer->drop_encoded(media_epoch) : 0;
  } catch (...) {
    return 0;
  }
}

int32_t zyl_webrtc_decoded_frame(void* handle, const zyl_webrtc_frame* frame) {
  try {
    const auto peer = frame != nullptr ? find(handle) : nullptr;
    return peer ? peer->decoded_frame(*frame) : 0;
  } catch (...) {
    return 0;
  }
}

int32_t zyl_webrtc_note_input(void* handle, uint64_t stamp, uint32_t media_epoch) {
  try {
    const auto peer = find(handle);
    return peer && peer->note_input(stamp, media_epoch) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t zyl_webrtc_audio(void* handle, const int16_t* pcm, uint32_t frames, int64_t capture_us) {
  try {
    const auto peer = find(handle);
    // An unknown handle gives -1 here, while the frame exports above answer 0.
    return peer ? peer->audio(pcm, frames, capture_us) : -1;
  } catch (...) {
    return -1;
  }
}

void zyl_webrtc_cancel(void* handle) {
  try {
    // The handle stays registered after a cancel; zyl_webrtc_destroy is still needed to release
    // it.
    if (const auto peer = find(handle)) peer->cancel();
  } catch (...) {
  }
}

void zyl_webrtc_destroy(void* handle) {
  try {
    std::shared_ptr<Peer> peer;
    {
      std::lock_guard lock(registry_mutex);
      const auto found = registry.find(reinterpret_cast<std::uintptr_t>(handle));
      if (found == registry.end()) return;
      // Taken out of the map under the lock, so when two threads destroy the same handle only one
      // gets the peer and the other returns above.
      peer = std::move(found->second);
      registry.erase(found);
    }
    // A peer's own thread cannot join itself. The session is cancelled at once and the joining is
    // left to the reaper; on other threads shutdown() finishes before this export returns.
    if (peer->on_own_thread()) {
      peer->cancel();
      reaper.hand_over(std::move(peer));
      return;
    }
    peer->shutdown();
  } catch (...) {
  }
}

}  // extern "C"
