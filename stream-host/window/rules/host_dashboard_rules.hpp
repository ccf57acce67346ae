#pragma once
// The dashboard's decisions without a toolkit: colours of capability
// values, the session lines' frames, the cast button's look, the local and
// internet arrangements, the internet pop-up's reconciliation and the start
// button's state.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream-host/window/rules/host_dashboard_snapshot.hpp"
#include "stream-host/window/rules/style_colors.hpp"

namespace zyl::host::HostDashboardRules {

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

enum class CapabilityTone { green, accent, secondary };
// Row 0 names the encoder backend, so any known value there is good news.
CapabilityTone capabilityTone(std::size_t row, std::string_view text);

std::string countText(int connected);

struct SessionLines {
  bool cardVisible = false;
  Frame peer, incoming;
};
SessionLines sessionLines(int connected);

struct CastLook {
  Rgb background;
  std::string_view symbol;
};
CastLook castLook(bool stopAvailable);

struct ModeArrangement {
  int optionsX = 0;
  int castWidth = 0;
  bool destinationVisible = true, discoverVisible = true;
  bool internetControlsVisible = false;  // destination, find, code and access
  bool internetStartVisible = false;
  bool castVisible = true;
  std::optional<std::string> identityText;  // only in internet mode
  std::string encoderText;
};
// `options`, `cast`, `internetStart` and the switch as constructed.
ModeArrangement arrangeMode(bool internet, bool stopAvailable, const std::string& internetStatus,
                            const std::string& transport, const std::string& encoder);

struct PopupItem {
  std::string title;
  std::optional<std::string> id;  // absent when the item carries no text id
};
struct Peer {
  std::string id, name;
};
struct PopupReconciliation {
  bool rebuild = false;
  // After a rebuild: the item to select, -1 for none; absent leaves the
  // pop-up's own choice.
  std::optional<int> selection;
};
PopupReconciliation reconcilePeers(const std::vector<PopupItem>& items, const std::optional<std::string>& notedId,
                                   const std::vector<Peer>& peers);

bool internetReady(bool enabled, bool busy, bool ready);
bool startEnabled(bool internetReady, bool selectionHasId);
double startOpacity(bool enabled);

// Metric `index`, "—" past the end (a snapshot always carries six; a short
// one is a caller's fault, caught in debug builds).
std::string metricAt(const HostDashboardSnapshot& snapshot, std::size_t index);
std::string capabilityAt(const HostDashboardSnapshot& snapshot, std::size_t index);

}  // namespace zyl::host::HostDashboardRules
