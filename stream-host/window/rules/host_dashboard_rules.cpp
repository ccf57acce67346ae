/*
 * Works out what the dashboard shows from plain values: tones, frames, button looks, visibility
 * and popup selection. The functions return descriptions for the caller to apply and change
 * nothing themselves. The frame constants are the starting layout from which arrangeMode() derives
 * positions for local and internet mode.
 */
#include "stream-host/window/rules/host_dashboard_rules.hpp"

#include <cassert>

namespace zyl::host::HostDashboardRules {

namespace {

// The numbers fit together: 24 + 569 + kGap is 605, where the options button starts, and its right
// edge, 605 + 121 = 726, is also the switch's.
constexpr Frame kCast{24, 208, 569, 40};
constexpr Frame kOptions{605, 208, 121, 40};
constexpr Frame kInternetStart{24, 208, 480, 40};
constexpr Frame kSwitch{686, 214, 40, 28};
constexpr int kGap = 12;

}  // namespace

CapabilityTone capabilityTone(std::size_t row, std::string_view text) {
  // This test comes before the accent one, so in row 0 even "Needs setup" is green.
  if (text == "Supported" || (row == 0 && text != "Unknown")) return CapabilityTone::green;
  if (text == "Needs setup") return CapabilityTone::accent;
  return CapabilityTone::secondary;
}

std::string countText(int connected) { return std::to_string(connected) + " connected"; }

SessionLines sessionLines(int connected) {
  if (connected < 1) return {false, {24, 380, 490, 20}, {24, 400, 490, 16}};
  return {true, {36, 396, 420, 20}, {36, 420, 420, 16}};
}

CastLook castLook(bool stopAvailable) {
  if (stopAvailable) return {{255, 146, 155}, "host-stop"};
  return {{255, 187, 0}, "host-play"};
}

ModeArrangement arrangeMode(bool internet, bool stopAvailable, const std::string& internetStatus,
                            const std::string& transport, const std::string& encoder) {
  ModeArrangement arrangement;
  // In internet mode the options button moves left of the switch, to 686 - 12 - 121 = 553. In
  // local mode it ends at the switch's right edge, at x 605, which leaves the cast button 605 - 24
  // - 12 = 569.
  arrangement.optionsX = internet ? kSwitch.x - kGap - kOptions.width : kSwitch.x + kSwitch.width - kOptions.width;
  arrangement.castWidth = internet ? kInternetStart.width : arrangement.optionsX - kCast.x - kGap;
  arrangement.destinationVisible = arrangement.discoverVisible = !internet;
  arrangement.internetControlsVisible = internet;
  arrangement.internetStartVisible = internet && !stopAvailable;
  // In internet mode the cast button replaces the start button once stopping is possible. Both
  // then have width 480, and exactly one of them is visible.
  arrangement.castVisible = !internet || stopAvailable;
  if (internet) arrangement.identityText = "Internet · " + internetStatus;
  arrangement.encoderText = internet ? transport : encoder;
  return arrangement;
}

PopupReconciliation reconcilePeers(const std::vector<PopupItem>& items, const std::optional<std::string>& notedId,
                                   const std::vector<Peer>& peers) {
  bool same = items.size() == peers.size();
  for (std::size_t i = 0; same && i < items.size(); ++i) {
    same = items[i].title == peers[i].name && items[i].id == peers[i].id;
  }
  // An unchanged list, order included, asks for no rebuild, so the popup keeps its current
  // selection.
  if (same) return {};
  PopupReconciliation result{true, std::nullopt};
  // A noted id that is no longer listed gives -1 instead of moving the choice to another peer;
  // with duplicate ids the first match wins.
  if (notedId) {
    result.selection = -1;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      if (peers[i].id == *notedId) {
        result.selection = static_cast<int>(i);
        break;
      }
    }
  }
  return result;
}

bool internetReady(bool enabled, bool busy, bool ready) { return enabled && !busy && ready; }
bool startEnabled(bool internetReady, bool selectionHasId) { return internetReady && selectionHasId; }
double startOpacity(bool enabled) { return enabled ? 1.0 : 0.45; }

std::string metricAt(const HostDashboardSnapshot& snapshot, std::size_t index) {
  // The assert disappears when NDEBUG is defined; the range check below then still returns a
  // placeholder for a short snapshot.
  assert(snapshot.metrics.size() >= 6 && "a snapshot carries six metrics");
  return index < snapshot.metrics.size() ? snapshot.metrics[index] : "—";
}

std::string capabilityAt(const HostDashboardSnapshot& snapshot, std::size_t index) {
  assert(snapshot.capabilities.size() >= 5 && "a snapshot carries five capabilities");
  return index < snapshot.capabilities.size() ? snapshot.capabilities[index] : "Unknown";
}

}  // namespace zyl::host::HostDashboardRules
