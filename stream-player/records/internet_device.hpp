#pragma once
// One device of the internet account as the smart engine lists it, in the
// engine's own JSON form: that form goes back to the engine whole when an
// attempt checks the pairing.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace zyl::player {

struct InternetDevice {
  // What the device's native engine offers.
  struct Capabilities {
    int transportVersion = 0;
    std::string nativeRole;  // "host" or "player"
    std::string nativeID;
    std::vector<std::string> transportEngines;
    bool hostInitiatedRequests = false;
    friend bool operator==(const Capabilities&, const Capabilities&) = default;
  };

  std::string id;
  std::string label;
  std::string platform;
  std::string kind;
  std::string fingerprint;
  bool internetEnabled = false;
  bool internetAllowed = false;
  bool online = false;
  std::optional<Capabilities> nativeCapabilities;

  // Every key is required and strictly typed, but "native_capabilities",
  // which may be missing or null; a whole number may carry a zero fraction
  // ("12.0"); unknown keys are ignored. Throws platform::JsonError.
  static InternetDevice decode(const platform::Json& object);
  // A JSON array of devices, decoded whole: one bad entry fails the list.
  static std::vector<InternetDevice> decodeList(const platform::Json& array);
  // The same keys; "native_capabilities" only when present.
  platform::Json json() const;
  friend bool operator==(const InternetDevice&, const InternetDevice&) = default;
};

}  // namespace zyl::player
