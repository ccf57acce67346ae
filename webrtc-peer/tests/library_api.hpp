/*
 * Loads the C entry points once per process into a table of typed pointers, and builds the
 * callback table through which a peer reports back. api() fills the pointer table on first use;
 * create() then hands the library a Host's callbacks with that host's address as owner, so the
 * host must stay where it is for as long as the peer may call back. The event and stream callbacks
 * append to the host's records under its mutex and signal its condition variable, on which the
 * wait functions sleep.
 */
#pragma once
// The library as the application meets it: loaded with dlopen(RTLD_NOW) into
// an executable that provides its WebRTC symbols, driven only through C; and
// the application side of one peer, which records its events.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::internet::webrtc::test {

using namespace std::chrono_literals;

struct Api {
  void* library = nullptr;
// The slot takes its type from the header's declaration, so a changed signature shows up at
// compile time. Inside decltype the function is only named, not used, and the test executable
// needs no definition of it.
#define ZYL_SLOT(name) decltype(&::name) name = nullptr;
  ZYL_SLOT(zyl_webrtc_abi)
  ZYL_SLOT(zyl_webrtc_connection_modes)
  ZYL_SLOT(zyl_webrtc_contract_revision)
  ZYL_SLOT(zyl_webrtc_codec_mask)
  ZYL_SLOT(zyl_webrtc_now_us)
  ZYL_SLOT(zyl_webrtc_create)
  ZYL_SLOT(zyl_webrtc_offer)
  ZYL_SLOT(zyl_webrtc_description)
  ZYL_SLOT(zyl_webrtc_candidate)
  ZYL_SLOT(zyl_webrtc_open)
  ZYL_SLOT(zyl_webrtc_close_stream)
  ZYL_SLOT(zyl_webrtc_bind)
  ZYL_SLOT(zyl_webrtc_write)
  ZYL_SLOT(zyl_webrtc_input)
  ZYL_SLOT(zyl_webrtc_note_input)
  ZYL_SLOT(zyl_webrtc_video)
  ZYL_SLOT(zyl_webrtc_encoded_frame)
  ZYL_SLOT(zyl_webrtc_drop_encoded)
  ZYL_SLOT(zyl_webrtc_decoded_frame)
  ZYL_SLOT(zyl_webrtc_audio)
  ZYL_SLOT(zyl_webrtc_cancel)
  ZYL_SLOT(zyl_webrtc_destroy)
#undef ZYL_SLOT
};

inline const Api& api() {
  static const Api loaded = [] {
    Api api;
    // RTLD_LOCAL keeps the library's own symbols out of global lookup, which leaves dlsym on this
    // handle as the way to reach them.
    api.library = dlopen(ZYL_WEBRTC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (api.library == nullptr) {
      ADD_FAILURE() << dlerror();
      std::abort();
    }
// The argument serves both as member name and, stringized, as the symbol to look up. A slot
// declared above but not listed here would stay null and fail only when a test calls it.
#define ZYL_RESOLVE(name)                                                       \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(api.library, #name)); \
  if (api.name == nullptr) std::abort();
    ZYL_RESOLVE(zyl_webrtc_abi)
    ZYL_RESOLVE(zyl_webrtc_connection_modes)
    ZYL_RESOLVE(zyl_webrtc_contract_revision)
    ZYL_RESOLVE(zyl_webrtc_codec_mask)
    ZYL_RESOLVE(zyl_webrtc_now_us)
    ZYL_RESOLVE(zyl_webrtc_create)
    ZYL_RESOLVE(zyl_webrtc_offer)
    ZYL_RESOLVE(zyl_webrtc_description)
    ZYL_RESOLVE(zyl_webrtc_candidate)
    ZYL_RESOLVE(zyl_webrtc_open)
    ZYL_RESOLVE(zyl_webrtc_close_stream)
    ZYL_RESOLVE(zyl_webrtc_bind)
    ZYL_RESOLVE(zyl_webrtc_write)
    ZYL_RESOLVE(zyl_webrtc_input)
    ZYL_RESOLVE(zyl_webrtc_note_input)
    ZYL_RESOLVE(zyl_webrtc_video)
    ZYL_RESOLVE(zyl_webrtc_encoded_frame)
    ZYL_RESOLVE(zyl_webrtc_drop_encoded)
    ZYL_RESOLVE(zyl_webrtc_decoded_frame)
    ZYL_RESOLVE(zyl_webrtc_audio)
    ZYL_RESOLVE(zyl_webrtc_cancel)
    ZYL_RESOLVE(zyl_webrtc_destroy)
#undef ZYL_RESOLVE
    return api;
  }();
  return loaded;
}

// The host side of one peer: records events, may act inside the callback.
struct Host {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  std::map<std::string, std::string> received;  // stream id -> bytes, in order
  // The event callback reads this only when destroy_in_event is set, and does nothing with a null.
  // Set it before the event that is to destroy the peer.
  void* handle = nullptr;
  bool destroy_in_event = false;
  // What verify_binding answers, and how often it was asked.
  std::atomic<int32_t> verify_answer{0};
  std::atomic<int> verify_calls{0};
  // Called with every event after it is recorded, on the peer's thread.
  std::function<void(const std::string&)> forward;
  // Decoded pictures and played audio, when the test watches them. Set
  // before the peer is created.
  std::function<void(const zyl_webrtc_frame&)> video;
  std::function<void(const int16_t* pcm, uint32_t frames)> audio;

  zyl_webrtc_callbacks callbacks() {
    zyl_webrtc_callbacks slots{};
    slots.owner = this;
    slots.permitted = [](void*) -> int32_t { return 1; };
    slots.verify_binding = [](void* owner, const char*, uint32_t) -> int32_t {
      auto& host = *static_cast<Host*>(owner);
      ++host.verify_calls;
      return host.verify_answer.load();
    };
    slots.event = [](void* owner, const char* json, uint32_t length) {
      auto& host = *static_cast<Host*>(owner);
      void* self = nullptr;
      {
        // The lock ends before destroy and forward run. std::mutex is not recursive, so a forward
        // that calls seen(), or an event raised from within destroy on this thread, would
        // otherwise lock it twice.
        std::lock_guard lock(host.mutex);
        host.events.emplace_back(json, length);
        if (host.destroy_in_event) self = host.handle;
      }
      if (self != nullptr) api().zyl_webrtc_destroy(self);
      if (host.forward) host.forward(std::string(json, length));
      host.changed.notify_all();
    };
    slots.stream = [](void* owner, const char* stream_id, const void* bytes, uint32_t length) {
      auto& host = *static_cast<Host*>(owner);
      {
        std::lock_guard lock(host.mutex);
        host.received[stream_id].append(static_cast<const char*>(bytes), length);
      }
      host.changed.notify_all();
    };
    // Neither media callback takes the mutex or signals `changed`: a watcher guards its own state,
    // and wait_until does not wake for pictures or audio.
    slots.video_output = [](void* owner, const zyl_webrtc_frame* frame) {
      auto& host = *static_cast<Host*>(owner);
      if (host.video) host.video(*frame);
    };
    slots.audio_output = [](void* owner, const int16_t* pcm, uint32_t frames, int64_t) {
      auto& host = *static_cast<Host*>(owner);
      if (host.audio) host.audio(pcm, frames);
    };
    return slots;
  }

  // Counts the events since the host was made, not new ones, so a count already reached returns at
  // once.
  bool wait_for_events(std::size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return events.size() >= count; });
  }

  // `done` runs with the mutex held and again after each wake-up, stream bytes included. It must
  // look only at the vector it is given; calling seen() from it would deadlock.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                  std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return done(events); });
  }

  // An id that has received nothing reads as an empty string, and the lookup leaves an empty entry
  // behind.
  std::string received_on(const std::string& stream_id) {
    std::lock_guard lock(mutex);
    return received[stream_id];
  }

  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return events;
  }
};

inline void* create(const std::string& text, Host& host, const zyl_webrtc_video_backend& video = {},
                    const zyl_webrtc_decoder_backend& decoder = {}) {
  return api().zyl_webrtc_create(text.data(), static_cast<uint32_t>(text.size()), host.callbacks(), video, decoder);
}

inline void* create(const platform::Json& document, Host& host, const zyl_webrtc_video_backend& video = {},
                    const zyl_webrtc_decoder_backend& decoder = {}) {
  return create(document.dump(), host, video, decoder);
}

}  // namespace zyl::internet::webrtc::test
