#pragma once
// What the player and host dashboards say and offer, free of any toolkit:
// texts in the language current at the call (nothing cached), the host's
// status line and its two actions. Pure functions of the presentation and
// the language preference.
#include <array>
#include <string>
#include <vector>

#include "stream-ui/presentation/dashboard_presentation.hpp"

namespace zyl::ui {

// The player's three feature messages, in order.
std::vector<std::string> playerPromotionMessages();
// "Device code" upper-cased, as both dashboards label the code boxes.
std::string dashboardCodeLabel();
std::string streamingSessionTitle();
std::string screenSharingRequirement();

struct ZYLHostStatus {
  ZYLReceiverState state;
  std::string label;
  friend bool operator==(const ZYLHostStatus&, const ZYLHostStatus&) = default;
};

// The first that holds: stopping (starting while streaming), connecting,
// streaming, searching (the searching text upper-cased), available to TV
// (the device can share its whole screen), ready to share.
ZYLHostStatus hostStatus(const ZYLDashboardPresentation& presentation);

enum class ZYLHostActionKind { viewSession, stop, shareScreen, playVideo };

struct ZYLHostAction {
  std::string title;
  std::string symbol;
  bool enabled;
  ZYLHostActionKind action;
  friend bool operator==(const ZYLHostAction&, const ZYLHostAction&) = default;
};

// Session and Stop while streaming (always enabled); otherwise Share screen
// and Play video, each enabled by its capability and not while starting.
std::array<ZYLHostAction, 2> hostActions(const ZYLDashboardPresentation& presentation);
// The row takes taps only once a receiver is selected, whatever the
// buttons' own `enabled` (their look follows that alone).
bool hostActionsRespond(const ZYLDashboardPresentation& presentation);

}  // namespace zyl::ui
