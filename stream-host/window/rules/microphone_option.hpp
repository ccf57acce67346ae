#pragma once
// A microphone the host can mix into the stream.
#include <string>

namespace zyl::host {

struct MicrophoneOption {
  std::string id;  // the device identifier the settings keep
  std::string name;
  friend bool operator==(const MicrophoneOption&, const MicrophoneOption&) = default;
};

}  // namespace zyl::host
