#pragma once
// The result of the engine worker's packet-loss recovery probe. The worker
// sends it as the "recovery" member of a reply; the host reads it back.
// Plain value.
#include <string>

#include "platform/json.hpp"

namespace zyl::host {

struct RecoveryProbeReport {
  bool recoveryRequested = false;  // the receiver asked for a recovery key frame
  bool recovered = false;          // the receiver reported that it recovered
  double recoveryMilliseconds = 0;
  std::string message;

  friend bool operator==(const RecoveryProbeReport&, const RecoveryProbeReport&) = default;
};

// All four keys always written and all required when read; a wrong JSON
// type throws platform::JsonError.
void to_json(platform::Json& json, const RecoveryProbeReport& report);
void from_json(const platform::Json& json, RecoveryProbeReport& report);

}  // namespace zyl::host
