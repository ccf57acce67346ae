/*
 * Runs a blocking discovery scan on a background queue and hands the usable receivers to a
 * callback on the main queue. The job holds the shared state only weakly, so a scan under way does
 * not keep it alive. The running flag and the callback are used on the main thread alone and need
 * no lock.
 */
#include "app/device_search.hpp"

#include <optional>
#include <utility>

#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "stream-core/discovery/discovery_client.hpp"

namespace zyl::app {

DeviceSearch::DeviceSearch(Found found) : state_(std::make_shared<State>()) { state_->found = std::move(found); }

void DeviceSearch::search() {
  if (state_->running) return;
  state_->running = true;
  // The scan blocks for its whole listening time: never on the main thread.
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::userInitiated,
                               [weak = std::weak_ptr<State>(state_)] {
                                 // Stays empty when the scan throws. A scan that finds no usable
                                 // receiver gives an empty list instead, which is still handed on.
                                 std::optional<std::vector<host::ZYLHostDestination>> found;
                                 try {
                                   const auto snapshot = core::ZYLDiscoveryClient::scan(kScanSeconds).get();
                                   found.emplace();
                                   for (const auto& receiver : snapshot.receivers) {
                                     if (!receiver.localAccess) continue;
                                     found->push_back({receiver.id, receiver.name, receiver.address,
                                                       receiver.controlPort, true});
                                   }
                                 } catch (const std::exception&) {
                                   // No socket or no broadcast: nothing found, nothing handed on.
                                 }
                                 platform::MainQueue::async([weak, found = std::move(found)]() mutable {
                                   const auto state = weak.lock();
                                   if (!state) return;
                                   // Cleared after a failed scan too, and before the callback, so
                                   // that the callback may start the next search.
                                   state->running = false;
                                   if (found && state->found) state->found(std::move(*found));
                                 });
                               });
}

}  // namespace zyl::app
