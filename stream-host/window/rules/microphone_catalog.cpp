/*
 * Asks the audio system for its microphones, turns them into options and sorts them. Both load
 * forms end in the same blocking devices call, made on a global queue, and a second hop brings the
 * finished list to the main queue. The overloads without a system use the platform's own.
 */
#include "stream-host/window/rules/microphone_catalog.hpp"

#include <algorithm>
#include <utility>

#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "platform/text.hpp"

namespace zyl::host::MicrophoneCatalog {

std::vector<MicrophoneOption> devices() { return devices(*platform::systemAudio()); }

std::vector<MicrophoneOption> devices(platform::AudioSystem& system) {
  std::vector<MicrophoneOption> options;
  for (auto& device : system.microphones()) options.push_back({std::move(device.id), std::move(device.name)});
  sortByName(options);
  return options;
}

void load(Completion completion) { load(platform::systemAudio(), std::move(completion)); }

void load(std::shared_ptr<platform::AudioSystem> system, Completion completion) {
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::userInitiated,
                               [system = std::move(system), completion = std::move(completion)]() mutable {
                                 // The closure shares ownership of the audio system, so it stays
                                 // alive until this call is done. Being mutable lets it move the
                                 // completion onwards.
                                 auto options = devices(*system);
                                 platform::MainQueue::async(
                                     [options = std::move(options), completion = std::move(completion)]() mutable {
                                       completion(std::move(options));
                                     });
                               });
}

void sortByName(std::vector<MicrophoneOption>& options) {
  // Comparing by "less than zero" keeps equal names unordered, as the sort requires.
  std::stable_sort(options.begin(), options.end(), [](const MicrophoneOption& a, const MicrophoneOption& b) {
    return platform::compareCaseInsensitive(a.name, b.name) < 0;
  });
}

}  // namespace zyl::host::MicrophoneCatalog
