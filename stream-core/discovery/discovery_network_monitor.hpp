#pragma once
// Watches the system's network configuration: links going up or down and
// IPv4 addresses coming or going (rtnetlink) call the handler once per
// batch of kernel notices, on the monitor's own thread "ZYLStream.LocalNetwork".
// The notice itself is not passed on: the handler re-reads what it needs.
// Destroying the monitor stops it and joins its thread; no call of the
// handler is running or follows after that.
#include <functional>
#include <memory>

namespace zyl::core {

class ZYLNetworkPathMonitor {
 public:
  using Handler = std::function<void()>;
  virtual ~ZYLNetworkPathMonitor() = default;
};

// Starts watching in the calling thread's network namespace. When the
// kernel refuses the notification socket the failure is logged and the
// monitor stays silent.
std::unique_ptr<ZYLNetworkPathMonitor> startNetworkPathMonitor(ZYLNetworkPathMonitor::Handler handler);

}  // namespace zyl::core
