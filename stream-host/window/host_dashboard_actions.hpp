#pragma once
// What the host role and the window controller reach of the host dashboard:
// its four internet callbacks, its statistics popover and its review
// isolation. The dashboard view implements it beside QWidget; the
// controller finds it on `hostDashboard`. Main thread only.
#include <functional>
#include <string>

namespace zyl::host {

class HostDashboardActions {
 public:
  virtual ~HostDashboardActions() = default;

  // The selected internet peer's identifier.
  std::function<void(const std::string&)> startInternetRequest;
  std::function<void()> createInternetCode;
  // The internet access switch's new state.
  std::function<void(bool)> setInternetAvailability;
  std::function<void()> refreshInternet;

  virtual void presentStats() = 0;
  virtual void closeStats() = 0;
  // Removes target and action from each of the dashboard's own controls.
  virtual void isolateActionsForReview() = 0;
};

}  // namespace zyl::host
