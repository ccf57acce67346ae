#include "stream-host/window/rules/microphone_catalog.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace zyl::host::MicrophoneCatalog {

std::vector<MicrophoneOption> devices() { return devices(*platform::systemAudio()); }

std::vector<MicrophoneOption> devices(platform::AudioSystem& system) {
  std::vector<MicrophoneOption> options;
  for (auto& device : system.microphones()) options.push_back({std::move(device.id), std::move(device.name)});
  sortByName(options);
  return options;
}

void sortByName(std::vector<MicrophoneOption>& options) {
  std::stable_sort(options.begin(), options.end(), [](const MicrophoneOption& a, const MicrophoneOption& b) {
    return platform::compareCaseInsensitive(a.name, b.name) < 0;
  });
}

}  // namespace zyl::host::MicrophoneCatalog
