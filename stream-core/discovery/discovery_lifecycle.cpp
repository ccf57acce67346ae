/*
 * Remembers the last local address read and tells the owner when a different one appears. A notice
 * goes from the monitor's thread through the executor to pathUpdated, which drops it if its
 * generation is out of date, and then to networkChanged, which compares addresses.
 */
#include "stream-core/discovery/discovery_lifecycle.hpp"

#include <stdexcept>

#include "stream-core/discovery/discovery_client.hpp"

namespace zyl::core {

std::shared_ptr<ZYLLocalDiscoveryLifecycle> ZYLLocalDiscoveryLifecycle::create(ReadAddress readAddress,
                                                                               Changed changed, Executor executor,
                                                                               MonitorFactory startMonitor) {
  if (!changed || !executor || !startMonitor) throw std::invalid_argument("discovery lifecycle needs its callbacks");
  return std::make_shared<ZYLLocalDiscoveryLifecycle>(ConstructionKey(), std::move(readAddress), std::move(changed),
                                                      std::move(executor), std::move(startMonitor));
}

ZYLLocalDiscoveryLifecycle::ZYLLocalDiscoveryLifecycle(ConstructionKey, ReadAddress readAddress, Changed changed,
                                                       Executor executor, MonitorFactory startMonitor)
    : readAddress_(std::move(readAddress)),
      changed_(std::move(changed)),
      executor_(std::move(executor)),
      startMonitor_(std::move(startMonitor)) {
  if (!readAddress_) readAddress_ = [] { return ZYLDiscoveryClient::localNetworkAddress(); };
}

// The monitor joins its thread here; its handler only posts, so that
// thread never waits for this one.
ZYLLocalDiscoveryLifecycle::~ZYLLocalDiscoveryLifecycle() = default;

void ZYLLocalDiscoveryLifecycle::start() {
  if (monitor_) return;
  address_ = readAddress_();
  const std::uint64_t generation = ++generation_;
  // Held weakly because this object owns the monitor and the monitor keeps the handler: a strong
  // pointer would form a cycle and the destructor would never run. The executor is copied for the
  // same handler, so the monitor's thread touches no member of this object.
  std::weak_ptr<ZYLLocalDiscoveryLifecycle> weakSelf = weak_from_this();
  monitor_ = startMonitor_([weakSelf, generation, executor = executor_] {
    executor([weakSelf, generation] {
      if (const auto self = weakSelf.lock()) self->pathUpdated(generation);
    });
  });
}

void ZYLLocalDiscoveryLifecycle::stop() {
  // Tasks already posted still run after the monitor is gone. If start made the generation 1, this
  // makes it 2, and a task carrying 1 is ignored, also after a later start.
  ++generation_;
  monitor_.reset();
}

void ZYLLocalDiscoveryLifecycle::pathUpdated(std::uint64_t generation) {
  if (generation != generation_) return;
  networkChanged();
}

void ZYLLocalDiscoveryLifecycle::networkChanged() {
  if (!monitor_) return;
  auto current = readAddress_();
  if (current == address_) return;
  address_ = std::move(current);
  // Losing the address was stored above without a call, so getting the same one back afterwards
  // counts as new and is reported.
  if (address_) changed_();
}

}  // namespace zyl::core
