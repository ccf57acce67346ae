// A stand-in for the WebRTC peer library: all 22 exports, the interface
// numbers the loader accepts (abi 3, contract revision 12, modes 3), codec
// mask 0x10A, and a count of live peers that tests read through
// fake_zyl_webrtc_live_peers. DOUBLE_ABI changes the abi;
// DOUBLE_WITHOUT_BIND leaves one export out.
//
// Each peer has a worker thread of its own (the "library thread") on which
// its callbacks run. It records every call made with its handle, answers
// what a test scripted, and two peers of one process pair up as a loopback:
// an offer's description names its peer, so the answering peer learns its
// partner; after the answer both report "ready" (route "direct", fixed
// digests); a bind is confirmed through verify_binding and then reported as
// "media_ready"; streams, chunks, input, audio and video cross to the
// partner; a submitted image is retained and released a little later on
// the peer's own thread, or kept while "video_hold" is scripted 1 until
// fake_zyl_webrtc_release_held_video.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webrtc-peer/zyl_webrtc.h"

#ifndef DOUBLE_ABI
#define DOUBLE_ABI 3
#endif

namespace {

struct Peer {
  std::uintptr_t id = 0;
  zyl_webrtc_callbacks callbacks{};
  zyl_webrtc_video_backend encoder{};
  zyl_webrtc_decoder_backend decoder{};
  std::uintptr_t partner = 0;

  // Held while a callback of this peer runs; `dead` once destroyed.
  std::mutex calling;
  bool dead = false;

  std::mutex tasksLock;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::thread worker;

  void post(std::function<void()> task) {
    {
      const std::lock_guard hold(tasksLock);
      tasks.push_back(std::move(task));
    }
    wake.notify_one();
  }

  // Runs every task posted, the ones posted before the stop included, so
  // that lent images are always given back.
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock hold(tasksLock);
        wake.wait(hold, [this] { return stopping || !tasks.empty(); });
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }
};

std::mutex peersLock;
std::map<std::uintptr_t, std::shared_ptr<Peer>> peers;
std::uintptr_t lastPeer = 0;
std::map<std::uintptr_t, std::vector<std::string>> calls;
std::map<std::string, int32_t> scripted;
std::vector<zyl_webrtc_frame> heldVideo;  // while "video_hold" is scripted 1
std::int64_t nowCounter = 1'000;
// Peers destroyed from their own thread, whose worker ends by itself.
std::vector<std::shared_ptr<Peer>> detached;

std::uintptr_t idOf(void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

std::shared_ptr<Peer> peerOf(std::uintptr_t id) {
  const std::lock_guard hold(peersLock);
  const auto found = peers.find(id);
  return found == peers.end() ? nullptr : found->second;
}

// Records the call; false for an unknown handle.
bool record(void* handle, std::string call) {
  const std::lock_guard hold(peersLock);
  calls[idOf(handle)].push_back(std::move(call));
  return peers.contains(idOf(handle));
}

int32_t answer(const std::string& function, int32_t otherwise) {
  const std::lock_guard hold(peersLock);
  const auto found = scripted.find(function);
  return found == scripted.end() ? otherwise : found->second;
}

std::uintptr_t partnerOf(std::uintptr_t id) {
  const std::lock_guard hold(peersLock);
  const auto found = peers.find(id);
  return found == peers.end() ? 0 : found->second->partner;
}

// Calls into the peer's owner unless the peer was destroyed meanwhile.
void deliverTo(std::uintptr_t id, const std::function<void(const zyl_webrtc_callbacks&)>& call) {
  const auto peer = peerOf(id);
  if (peer == nullptr) return;
  const std::lock_guard hold(peer->calling);
  if (!peer->dead) call(peer->callbacks);
}

void deliverEvent(std::uintptr_t id, const std::string& json) {
  deliverTo(id, [&](const zyl_webrtc_callbacks& callbacks) {
    if (callbacks.event != nullptr) callbacks.event(callbacks.owner, json.data(), static_cast<uint32_t>(json.size()));
  });
}

void postEvent(std::uintptr_t id, std::string json) {
  const auto peer = peerOf(id);
  if (peer == nullptr) return;
  peer->post([id, json = std::move(json)] { deliverEvent(id, json); });
}

// Runs `task` on the worker of `from`, which stands for the wire between the two.
void postFrom(std::uintptr_t from, std::function<void()> task) {
  if (const auto peer = peerOf(from)) peer->post(std::move(task));
}

// A stream's opening and closing reach the partner over the same wire as its
// bytes, so the partner sees them in the order they were sent.
void postOverWire(std::uintptr_t from, std::string json) {
  const auto partner = partnerOf(from);
  if (partner == 0) return;
  postFrom(from, [partner, json = std::move(json)] { deliverEvent(partner, json); });
}

const std::string kOfferDigest(64, 'a');
const std::string kAnswerDigest(64, 'b');
const std::string kSdpPrefix = "v=0 fake-peer ";

std::string readyEvent(bool offerer) {
  const std::string& local = offerer ? kOfferDigest : kAnswerDigest;
  const std::string& remote = offerer ? kAnswerDigest : kOfferDigest;
  return R"({"event":"ready","local_dtls_sha256":")" + local + R"(","remote_dtls_sha256":")" + remote +
         R"(","route":"direct"})";
}

}  // namespace

extern "C" {

ZYL_WEBRTC_EXPORT uint32_t fake_zyl_webrtc_live_peers(void) {
  const std::lock_guard lock(peersLock);
  return static_cast<uint32_t>(peers.size());
}

// The handle of the peer created last (0 before any).
ZYL_WEBRTC_EXPORT void* fake_zyl_webrtc_last_peer(void) {
  const std::lock_guard lock(peersLock);
  return reinterpret_cast<void*>(lastPeer);
}

// Makes `function` ("create", "offer", "bind", "open", "write", "input",
// "video", "encoded_frame", "decoded_frame", "description", "candidate")
// answer `result` from now on ("create" 0 answers null).
ZYL_WEBRTC_EXPORT void fake_zyl_webrtc_script(const char* function, int32_t result) {
  const std::lock_guard lock(peersLock);
  scripted[function] = result;
}

// Releases the images kept under "video_hold" on a thread of the library's
// own, and returns once it has.
ZYL_WEBRTC_EXPORT void fake_zyl_webrtc_release_held_video(void) {
  std::vector<zyl_webrtc_frame> held;
  {
    const std::lock_guard lock(peersLock);
    held.swap(heldVideo);
  }
  std::thread([&held] {
    for (const auto& frame : held) {
      if (frame.release != nullptr) frame.release(frame.lifetime);
    }
  }).join();
}

// Forgets the scripted answers and the recorded calls, and lets go of any
// image still held, so that one test's hold never outlives it.
ZYL_WEBRTC_EXPORT void fake_zyl_webrtc_reset(void) {
  fake_zyl_webrtc_release_held_video();
  const std::lock_guard lock(peersLock);
  scripted.clear();
  calls.clear();
}

// The calls made with `handle`, one a line, also after it was destroyed:
// the text's length; at most `capacity` bytes are copied.
ZYL_WEBRTC_EXPORT uint32_t fake_zyl_webrtc_calls(void* handle, char* out, uint32_t capacity) {
  const std::lock_guard lock(peersLock);
  std::string text;
  for (const auto& call : calls[idOf(handle)]) text += call + "\n";
  if (capacity > 0) std::memcpy(out, text.data(), std::min<std::size_t>(capacity, text.size()));
  return static_cast<uint32_t>(text.size());
}

// The callback record the peer was created with; 0 for an unknown handle.
ZYL_WEBRTC_EXPORT int32_t fake_zyl_webrtc_callbacks_of(void* handle, zyl_webrtc_callbacks* out) {
  const auto peer = peerOf(idOf(handle));
  if (peer == nullptr) return 0;
  *out = peer->callbacks;
  return 1;
}

// The encoder and decoder records the peer was created with; 0 for an
// unknown handle.
ZYL_WEBRTC_EXPORT int32_t fake_zyl_webrtc_backends_of(void* handle, zyl_webrtc_video_backend* encoder,
                                                      zyl_webrtc_decoder_backend* decoder) {
  const auto peer = peerOf(idOf(handle));
  if (peer == nullptr) return 0;
  *encoder = peer->encoder;
  *decoder = peer->decoder;
  return 1;
}

// Reports `json` through the peer's event callback, on the peer's thread.
ZYL_WEBRTC_EXPORT void fake_zyl_webrtc_emit(void* handle, const char* json) { postEvent(idOf(handle), json); }

uint32_t zyl_webrtc_abi(void) { return DOUBLE_ABI; }
uint32_t zyl_webrtc_contract_revision(void) { return 12; }
uint32_t zyl_webrtc_codec_mask(void) { return 0x10A; }
uint32_t zyl_webrtc_connection_modes(void) { return 3; }
int64_t zyl_webrtc_now_us(void) {
  const std::lock_guard lock(peersLock);
  return ++nowCounter;
}

void* zyl_webrtc_create(const char* config, uint32_t length, zyl_webrtc_callbacks callbacks,
                        zyl_webrtc_video_backend encoder, zyl_webrtc_decoder_backend decoder) {
  if (config == nullptr || length < 1 || length > 16'384) return nullptr;
  if (answer("create", 1) == 0) return nullptr;
  auto peer = std::make_shared<Peer>();
  peer->callbacks = callbacks;
  peer->encoder = encoder;
  peer->decoder = decoder;
  {
    const std::lock_guard lock(peersLock);
    peer->id = ++lastPeer;
    peers[peer->id] = peer;
    calls[peer->id].push_back("create");
  }
  peer->worker = std::thread([raw = peer.get()] { raw->run(); });
  return reinterpret_cast<void*>(peer->id);
}

int32_t zyl_webrtc_offer(void* handle, int32_t restart) {
  if (!record(handle, "offer " + std::to_string(restart))) return -1;
  const int32_t result = answer("offer", 1);
  if (result != 1) return result;
  postEvent(idOf(handle), R"({"event":"description","type":"offer","sdp":")" + kSdpPrefix +
                              std::to_string(idOf(handle)) + R"(","negotiation_epoch":1})");
  return 1;
}

int32_t zyl_webrtc_description(void* handle, const char* type, const char* sdp, int32_t epoch) {
  if (!record(handle, std::string("description ") + type + " " + std::to_string(epoch))) return -1;
  const int32_t result = answer("description", 1);
  if (result != 1) return result;
  const std::string text(sdp);
  if (text.rfind(kSdpPrefix, 0) != 0) return 1;
  const auto self = idOf(handle);
  const auto other = static_cast<std::uintptr_t>(std::stoull(text.substr(kSdpPrefix.size())));
  {
    const std::lock_guard lock(peersLock);
    for (const auto id : {self, other})
      if (!peers.contains(id)) return 1;
    peers[self]->partner = other;
    peers[other]->partner = self;
  }
  if (std::string(type) == "offer") {
    postEvent(self, R"({"event":"description","type":"answer","sdp":")" + kSdpPrefix + std::to_string(self) +
                        R"(","negotiation_epoch":)" + std::to_string(epoch) + "}");
  } else {
    postEvent(self, readyEvent(true));
    postEvent(other, readyEvent(false));
  }
  return 1;
}

int32_t zyl_webrtc_candidate(void* handle, const char* mid, int32_t mline, const char*, int32_t epoch) {
  if (!record(handle, std::string("candidate ") + mid + " " + std::to_string(mline) + " " + std::to_string(epoch)))
    return -1;
  return answer("candidate", 1);
}

int32_t zyl_webrtc_open(void* handle, const char* kind, const char* stream_id) {
  if (!record(handle, std::string("open ") + kind + " " + stream_id)) return -1;
  const int32_t result = answer("open", 1);
  if (result != 1) return result;
  const std::string body = R"({"event":"stream_open","id":")" + std::string(stream_id) + R"(","kind":")" + kind;
  postEvent(idOf(handle), body + R"(","incoming":false})");
  postOverWire(idOf(handle), body + R"(","incoming":true})");
  return 1;
}

int32_t zyl_webrtc_write(void* handle, const char* stream_id, const void* bytes, uint32_t length) {
  if (!record(handle, std::string("write ") + stream_id + " " + std::to_string(length))) return -1;
  const int32_t result = answer("write", 1);
  if (result != 1) return result;
  const auto partner = partnerOf(idOf(handle));
  const auto* first = static_cast<const uint8_t*>(bytes);
  postFrom(idOf(handle), [partner, id = std::string(stream_id), data = std::vector<uint8_t>(first, first + length)] {
    deliverTo(partner, [&](const zyl_webrtc_callbacks& callbacks) {
      callbacks.stream(callbacks.owner, id.c_str(), data.data(), static_cast<uint32_t>(data.size()));
    });
  });
  return 1;
}

int32_t zyl_webrtc_close_stream(void* handle, const char* stream_id) {
  if (!record(handle, std::string("close_stream ") + stream_id)) return -1;
  postOverWire(idOf(handle), R"({"event":"stream_closed","id":")" + std::string(stream_id) + R"("})");
  return 1;
}

int32_t zyl_webrtc_input(void* handle, const void* bytes, uint32_t length) {
  if (!record(handle, "input " + std::to_string(length))) return -1;
  const int32_t result = answer("input", 1);
  if (result != 1) return result;
  const auto partner = partnerOf(idOf(handle));
  const auto* first = static_cast<const uint8_t*>(bytes);
  postFrom(idOf(handle), [partner, data = std::vector<uint8_t>(first, first + length)] {
    deliverTo(partner, [&](const zyl_webrtc_callbacks& callbacks) {
      if (callbacks.input_packet != nullptr)
        callbacks.input_packet(callbacks.owner, data.data(), static_cast<uint32_t>(data.size()));
    });
  });
  return 1;
}

int32_t zyl_webrtc_note_input(void* handle, uint64_t, uint32_t) { return record(handle, "note_input") ? 1 : -1; }

#ifndef DOUBLE_WITHOUT_BIND
int32_t zyl_webrtc_bind(void* handle, const char* binding, uint32_t length) {
  if (!record(handle, "bind " + std::to_string(length))) return -1;
  const int32_t result = answer("bind", 1);
  if (result != 1) return result;
  const auto self = idOf(handle);
  postFrom(self, [self, text = std::string(binding, length)] {
    int32_t verified = 0;
    deliverTo(self, [&](const zyl_webrtc_callbacks& callbacks) {
      verified = callbacks.verify_binding(callbacks.owner, text.data(), static_cast<uint32_t>(text.size()));
    });
    if (verified == 1) postEvent(self, R"({"event":"media_ready"})");
  });
  return 1;
}
#endif

int32_t zyl_webrtc_video(void* handle, const zyl_webrtc_frame* frame) {
  if (frame == nullptr) return -1;
  if (!record(handle, "video " + std::to_string(frame->capture_us))) return -1;
  const int32_t result = answer("video", 1);
  if (result != 1) return result;
  if (frame->retain != nullptr) frame->retain(frame->lifetime);
  if (answer("video_hold", 0) == 1) {
    const std::lock_guard hold(peersLock);
    heldVideo.push_back(*frame);
    return 1;
  }
  const auto partner = partnerOf(idOf(handle));
  postFrom(idOf(handle), [partner, copy = *frame] {
    deliverTo(partner, [&](const zyl_webrtc_callbacks& callbacks) {
      if (callbacks.video_output != nullptr) callbacks.video_output(callbacks.owner, &copy);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (copy.release != nullptr) copy.release(copy.lifetime);
  });
  return 1;
}

int32_t zyl_webrtc_encoded_frame(void* handle, const zyl_webrtc_encoded* frame) {
  if (!record(handle, "encoded_frame " + std::to_string(frame->size) + " rtp " + std::to_string(frame->rtp_timestamp) +
                          " capture " + std::to_string(frame->capture_us) + " key " +
                          std::to_string(frame->key_frame) + " epoch " + std::to_string(frame->media_epoch)))
    return -1;
  return answer("encoded_frame", 1);
}

int32_t zyl_webrtc_drop_encoded(void* handle, uint32_t rtp, uint32_t epoch) {
  return record(handle, "drop_encoded " + std::to_string(rtp) + " " + std::to_string(epoch)) ? 1 : -1;
}

int32_t zyl_webrtc_decoded_frame(void* handle, const zyl_webrtc_frame* frame) {
  if (frame == nullptr) return -1;
  if (!record(handle, "decoded_frame " + std::to_string(frame->width) + "x" + std::to_string(frame->height) + " rtp " +
                          std::to_string(frame->rtp_timestamp) + " capture " + std::to_string(frame->capture_us) +
                          " epoch " + std::to_string(frame->media_epoch)))
    return -1;
  return answer("decoded_frame", 1);
}

int32_t zyl_webrtc_audio(void* handle, const int16_t* pcm, uint32_t frames, int64_t capture_us) {
  if (pcm == nullptr || frames == 0) return -1;
  if (!record(handle, "audio " + std::to_string(frames) + " " + std::to_string(capture_us) + " " +
                          std::to_string(pcm[0]) + " " + std::to_string(pcm[2 * frames - 1])))
    return -1;
  const auto partner = partnerOf(idOf(handle));
  postFrom(idOf(handle), [partner, frames, capture_us, data = std::vector<int16_t>(pcm, pcm + 2 * frames)] {
    deliverTo(partner, [&](const zyl_webrtc_callbacks& callbacks) {
      if (callbacks.audio_output != nullptr) callbacks.audio_output(callbacks.owner, data.data(), frames, capture_us);
    });
  });
  return 1;
}

void zyl_webrtc_cancel(void* handle) { record(handle, "cancel"); }

void zyl_webrtc_destroy(void* handle) {
  std::shared_ptr<Peer> peer;
  {
    const std::lock_guard lock(peersLock);
    calls[idOf(handle)].push_back("destroy");
    const auto found = peers.find(idOf(handle));
    if (found == peers.end()) return;
    peer = std::move(found->second);
    peers.erase(found);
  }
  {
    // Waits for a callback in progress; none starts afterwards.
    const std::lock_guard hold(peer->calling);
    peer->dead = true;
  }
  {
    const std::lock_guard hold(peer->tasksLock);
    peer->stopping = true;
  }
  peer->wake.notify_one();
  if (peer->worker.get_id() == std::this_thread::get_id()) {
    peer->worker.detach();
    const std::lock_guard lock(peersLock);
    detached.push_back(std::move(peer));
  } else {
    peer->worker.join();
  }
}

}  // extern "C"
