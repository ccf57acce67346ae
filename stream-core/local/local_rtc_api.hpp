#pragma once
// The C function table of the local WebRTC engine and the two release
// functions the receiver uses. The engine itself is not available on this
// system: only the table's layout and its teardown exist here.
#include <cstddef>
#include <cstdint>

extern "C" {

// The engine's signal state: two event queues, their lock, a callback
// object and a JSON state. Opaque to the receiver.
struct zyl_apple_rtc_signals;

struct zyl_apple_rtc_api {
  void* library;  // handle of the loaded library (dlopen), or null
  std::uint32_t (*codec_mask)(void);
  void* (*create)(const std::uint8_t* configuration, std::size_t length, zyl_apple_rtc_signals* signals);
  int (*offer)(void* session);
  int (*description)(void* session, const std::uint8_t* bytes, std::size_t length);
  int (*candidate)(void* session, const std::uint8_t* bytes, std::size_t length);
  int (*bind)(void* session, const std::uint8_t* bytes, std::size_t length);
  int (*open)(void* session);
  int (*write)(void* session, const std::uint8_t* bytes, std::size_t length);
  void (*close_stream)(void* session);
  int (*decoded_frame)(void* session, void* frame);
  void (*cancel)(void* session);   // may be null
  void (*destroy)(void* session);  // may be null
};

// Null is ignored; otherwise closes the table's library when it holds one
// and frees the table (allocated with malloc).
void zyl_apple_rtc_unload(zyl_apple_rtc_api* api);
// Null is ignored; otherwise frees the signal state.
void zyl_apple_rtc_signals_destroy(zyl_apple_rtc_signals* signals);

}  // extern "C"
