#pragma once
// The host role as the internet sessions coordinator reaches it. Every
// operation goes to the role unchanged, but the two the coordinator asks on
// the main queue every tick: the input devices the host can inject (a
// round trip to the engine worker) and the desktop source (a display read)
// are answered from values a worker thread of the adapter refreshes every
// 250 ms and at once on a display change. The host's own intent check on
// the route still guards the source.
//
// Main queue only, but the worker; the role outlives the adapter.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/display/display_service.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-player/internet/internet_host.hpp"

namespace zyl::player {

class HostRoleInternet final : public InternetHost {
 public:
  static constexpr std::chrono::milliseconds kRefreshInterval{250};

  // What the worker reads; the defaults read the role and watch the
  // system's displays.
  struct Reads {
    std::function<int()> inputs;
    std::function<Json()> source;  // throws when no source can be read
    // Calls `changed` on any thread after a display change; none: unwatched.
    std::function<std::unique_ptr<platform::DisplayWatch>(std::function<void()> changed)> watch;
  };

  explicit HostRoleInternet(host::ZYLHostRole& role);
  HostRoleInternet(host::ZYLHostRole& role, Reads reads);
  ~HostRoleInternet() override;
  HostRoleInternet(const HostRoleInternet&) = delete;
  HostRoleInternet& operator=(const HostRoleInternet&) = delete;

  // 0 until the first read.
  int availableDesktopInputs() override;
  // The last read's snapshot; ZYLSmartError "desktop_not_ready" when it
  // failed or none was made yet.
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

  // Asks the worker for a read now (a display change).
  void refreshNow();
  // How many reads completed; for tests.
  std::uint64_t reads() const;

 private:
  void run(std::stop_token stop);

  host::ZYLHostRole& role_;
  const Reads reads_;
  mutable std::mutex lock_;
  std::condition_variable_any wake_;
  bool due_ = false;
  int inputs_ = 0;
  std::optional<Json> source_;
  std::uint64_t completed_ = 0;
  std::unique_ptr<platform::DisplayWatch> watch_;
  // Declared last: stops (and is joined) before the fields it reads go.
  std::jthread worker_;
};

}  // namespace zyl::player
