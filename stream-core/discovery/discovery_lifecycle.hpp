#pragma once
// Tells its owner when this device's local network address changes, so the
// owner can refresh its list of local hosts and receivers. It scans
// nothing itself: it reads the address through a callback and reports a
// new one through another.
//
// Threads: create, start, stop, networkChanged and the two callbacks run on
// the owner's main thread, the one its executor runs tasks on. Network
// notices arrive on the monitor's thread and only post a task to the
// executor, which must accept tasks from any thread. Owned through a
// shared_ptr; posted tasks hold it weakly, and each carries the generation
// of the start that armed it, so notices of an earlier start do nothing
// after stop() or a new start().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "stream-core/discovery/discovery_network_monitor.hpp"

namespace zyl::core {

class ZYLLocalDiscoveryLifecycle : public std::enable_shared_from_this<ZYLLocalDiscoveryLifecycle> {
 public:
  using ReadAddress = std::function<std::optional<std::string>()>;
  using Changed = std::function<void()>;
  using Executor = std::function<void(std::function<void()>)>;
  using MonitorFactory = std::function<std::unique_ptr<ZYLNetworkPathMonitor>(ZYLNetworkPathMonitor::Handler)>;

  // An empty `readAddress` reads ZYLDiscoveryClient::localNetworkAddress();
  // the other callbacks are required (std::invalid_argument otherwise).
  // `startMonitor` is replaced only by tests.
  static std::shared_ptr<ZYLLocalDiscoveryLifecycle> create(ReadAddress readAddress, Changed changed,
                                                            Executor executor,
                                                            MonitorFactory startMonitor = startNetworkPathMonitor);
  ~ZYLLocalDiscoveryLifecycle();
  ZYLLocalDiscoveryLifecycle(const ZYLLocalDiscoveryLifecycle&) = delete;
  ZYLLocalDiscoveryLifecycle& operator=(const ZYLLocalDiscoveryLifecycle&) = delete;

  // Reads the address and begins watching; does nothing when started.
  void start();
  // Ends watching; the last address read is kept.
  void stop();
  // Re-reads the address; calls `changed` when a new one is present. An
  // address that disappears is recorded silently.
  void networkChanged();

  // Only create() can make the key, so every watcher is shared-owned.
  class ConstructionKey {
    friend ZYLLocalDiscoveryLifecycle;
    ConstructionKey() = default;
  };
  ZYLLocalDiscoveryLifecycle(ConstructionKey, ReadAddress readAddress, Changed changed, Executor executor,
                             MonitorFactory startMonitor);

 private:
  void pathUpdated(std::uint64_t generation);

  std::unique_ptr<ZYLNetworkPathMonitor> monitor_;
  std::optional<std::string> address_;
  std::uint64_t generation_ = 0;
  ReadAddress readAddress_;
  Changed changed_;
  Executor executor_;
  MonitorFactory startMonitor_;
};

}  // namespace zyl::core
