// Which pending local request opens the trusted devices window, over the
// keys of both roles and the set of keys already shown.
#include "stream-player/shell/rules/local_request_presenter.hpp"

#include <gtest/gtest.h>

namespace zyl::player {
namespace {

using platform::Json;

// The expected keys are built from requestId, with the role and a colon in front.
host::ZYLLocalPending request(const std::string& id) {
  host::ZYLLocalPending made;
  made.envelope = Json{{"command", "requestPairing"}, {"requestId", id}};
  return made;
}

TEST(LocalRequestPresenter, HostKeysComeFirstLocalAccessBeforeDesktopSessions) {
  // The arguments are the host's local requests, its desktop sessions as bare Json, then the
  // player's requests; "s" therefore lands behind "a" and "b" under the same Host prefix.
  const auto keys = localRequestKeys({request("a"), request("b")}, {Json{{"requestId", "s"}}}, {request("p")});
  EXPECT_EQ(keys.host, (std::vector<std::string>{"Host:a", "Host:b", "Host:s"}));
  EXPECT_EQ(keys.player, std::vector<std::string>{"Player:p"});
}

TEST(LocalRequestPresenter, PresentsEachRoleInTurnAndLeavesAVisibleWindowOfTheOtherRoleAlone) {
  using P = std::optional<LocalPresentation>;
  const std::optional<std::string> none;
  const std::string hostWindow = "local-trusted:Host";
  const std::string playerWindow = "local-trusted:Player";
  // Shared by all steps, so the rows depend on their order: each starts with the keys the earlier
  // ones left marked.
  std::set<std::string> seen;
  const LocalRequestKeys both{{"Host:a"}, {"Player:p"}};

  struct Step {
    const char* name;
    LocalRequestKeys keys;
    std::optional<std::string> visible;
    P shown;
  };
  // In "closed undecided" Host:b is expected again although already marked, because Host:c is
  // still unmarked and the result names the role's first key. In the last row an empty identifier
  // is a visible window, unlike no value.
  const Step steps[] = {
      {"host and player together: host first", both, none, LocalPresentation{"Host", "Host:a"}},
      {"player waits while the host window shows", both, hostWindow, std::nullopt},
      {"player once no window shows", both, none, LocalPresentation{"Player", "Player:p"}},
      {"every key seen", both, none, std::nullopt},
      {"a host request while the player window shows", {{"Host:a", "Host:b"}, {"Player:p"}}, playerWindow,
       std::nullopt},
      {"two host requests: the window opens for the first", {{"Host:b", "Host:c"}, {}}, none,
       LocalPresentation{"Host", "Host:b"}},
      {"closed undecided: opens again", {{"Host:b", "Host:c"}, {}}, none, LocalPresentation{"Host", "Host:b"}},
      {"the first decided: the second marked, a visible window kept", {{"Host:c"}, {}}, hostWindow,
       LocalPresentation{"Host", "Host:c"}},
      {"none once all seen", {{"Host:c"}, {}}, none, std::nullopt},
      {"pruned", {{}, {}}, none, std::nullopt},
      {"a pruned key returning counts as new", {{"Host:a"}, {}}, none, LocalPresentation{"Host", "Host:a"}},
      {"a window without identifier blocks", {{"Host:z"}, {}}, "", std::nullopt},
  };
  for (const auto& step : steps) {
    // The set is also pruned in this call: the test itself only inserts, yet Host:a, marked in the
    // first row, counts as new again after the row with no keys.
    const auto shown = nextLocalPresentation(seen, step.keys, step.visible);
    EXPECT_EQ(shown, step.shown) << step.name;
    // The caller opens the window, then marks the key.
    if (shown) seen.insert(shown->key);
  }
}

}  // namespace
}  // namespace zyl::player
