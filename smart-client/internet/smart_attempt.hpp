#pragma once
// The application's handle on one attempt of a broker: one brokered access
// request's runtime inside the engine. The handle holds its own reference to
// that runtime, so it keeps answering (from the runtime's final state) after
// the broker closed its attempts or was itself released.
//
// Shared; every method may be called from any thread and runs on it (the
// engine serialises its runtimes). The engine handle is released with the
// last reference. Failures are those the JSON bridge decodes.
#include <cstdint>
#include <memory>

#include "platform/json.hpp"
#include "smart-bridge/interface/zyl_mac_handles.h"

namespace zyl::smart {

class ZYLSmartAttempt {
  struct Private {};

 public:
  using Json = platform::Json;

  // The engine's attempt entries; tests stand a scripted engine in.
  struct Entries {
    char* (*call)(zyl_mac_attempt*, const char*) = &zyl_mac_attempt_call;
    std::int32_t (*permitted)(zyl_mac_attempt*) = &zyl_mac_attempt_permitted;
    void (*destroy)(zyl_mac_attempt*) = &zyl_mac_attempt_destroy;
  };

  // Takes a handle the entries answer for; never null. Replies are released
  // with zyl_mac_string_free.
  static std::shared_ptr<ZYLSmartAttempt> adopt(zyl_mac_attempt* handle);
  static std::shared_ptr<ZYLSmartAttempt> adopt(zyl_mac_attempt* handle, Entries entries);
  ZYLSmartAttempt(Private, zyl_mac_attempt* handle, Entries entries);
  ~ZYLSmartAttempt();
  ZYLSmartAttempt(const ZYLSmartAttempt&) = delete;
  ZYLSmartAttempt& operator=(const ZYLSmartAttempt&) = delete;

  // One attempt command ({"op": ...}); the reply's "value".
  Json call(const Json& command) const;
  // Whether the runtime may carry media and input now.
  bool permitted() const;
  // Stops the runtime's effects; engine errors are discarded.
  void fence() const;

 private:
  zyl_mac_attempt* const handle_;
  const Entries entries_;
};

}  // namespace zyl::smart
