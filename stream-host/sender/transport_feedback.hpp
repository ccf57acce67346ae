#pragma once
// The player's feedback as the media sender hands it to the session: one
// checked report at a time. Plain values compared field by field.
#include <cstdint>
#include <variant>

#include "stream-host/profile/feedback_records.hpp"
#include "stream-host/profile/remote_input_event.hpp"

namespace zyl::host {

struct ZYLTransportFeedback {
  struct Network {
    std::uint32_t rttMicros = 0;
    std::uint32_t received = 0;
    std::uint32_t lost = 0;
    int decoderQueue = 0;
    int mediaQueue = 0;
    friend bool operator==(const Network&, const Network&) = default;
  };
  struct AVSync {
    std::int32_t driftMicros = 0;
    std::uint32_t underruns = 0;
    friend bool operator==(const AVSync&, const AVSync&) = default;
  };
  // The player's start-up time, from its first datagram to its first picture.
  struct Startup {
    std::uint32_t micros = 0;
    friend bool operator==(const Startup&, const Startup&) = default;
  };
  // How long the player's last recovery took.
  struct Recovered {
    std::uint32_t micros = 0;
    friend bool operator==(const Recovered&, const Recovered&) = default;
  };
  // A key frame is due: a request was admitted or capture resumed.
  struct Recovery {
    friend bool operator==(const Recovery&, const Recovery&) = default;
  };

  std::variant<Network, AVSync, RemoteInputEvent, Startup, Recovered, ZYLPerformanceFeedback, Recovery> value;

  friend bool operator==(const ZYLTransportFeedback&, const ZYLTransportFeedback&) = default;
};

}  // namespace zyl::host
