#pragma once
// The host role as the internet sessions coordinator reaches it. Every
// operation goes to the role unchanged, but the two the coordinator asks on
// the main queue every tick (availableDesktopInputs, sourceSnapshot), which
// a HostReadCache answers, refreshed every 250 ms and on every display
// change. The host's own intent check on the route still guards the source.
//
// Main queue only; the role outlives the adapter.
#include <functional>
#include <memory>

#include "platform/display/display_service.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-player/internet/internet_host.hpp"
#include "stream-player/window/host_read_cache.hpp"

namespace zyl::player {

class HostRoleInternet final : public InternetHost {
 public:
  // Calls `changed` on any thread after a display change; none: unwatched.
  using DisplayWatcher = std::function<std::unique_ptr<platform::DisplayWatch>(std::function<void()> changed)>;

  // Reads the role and watches the system's displays.
  explicit HostRoleInternet(host::ZYLHostRole& role);
  HostRoleInternet(host::ZYLHostRole& role, HostReadCache::Reads reads, const DisplayWatcher& watcher);
  ~HostRoleInternet() override;
  HostRoleInternet(const HostRoleInternet&) = delete;
  HostRoleInternet& operator=(const HostRoleInternet&) = delete;

  int availableDesktopInputs() override;
  Json sourceSnapshot() override;
  void cancelIntent(const std::string& intent) override;
  Route registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                         std::shared_ptr<smart::ZYLSmartBroker> broker, const std::string& label) override;
  void internetEvent(const Route& route, const Json& event) override;
  void activateInternet(const Route& route, const Json& transcript) override;
  void internetDecision(const Route& route, const std::string& request, bool approve) override;
  void internetStream(const Route& route, const std::string& kind,
                      std::shared_ptr<smart::ZYLSmartByteStream> stream) override;
  void closeInternet(const Route& route) override;
  void checkInternetIntent(const Route& route) override;

  const HostReadCache& cache() const { return cache_; }

 private:
  host::ZYLHostRole& role_;
  HostReadCache cache_;
  // After the cache: its callback reaches the cache, so it ends first.
  std::unique_ptr<platform::DisplayWatch> watch_;
};

}  // namespace zyl::player
