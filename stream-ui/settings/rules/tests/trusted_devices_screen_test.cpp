/*
 * These tests drive the trusted devices page through its rows, switches and revoke alert, with
 * callbacks that record what reaches the owner. Tapping a row only marks its device as pending;
 * the alert is made from that pending device, and one of its buttons or a dismissal clears it. The
 * device list and the auto-join flags come from the owner through apply(), so a flip is a request
 * and the switch changes only once a new list arrives. Pages are snapshots, so tests build a new
 * one after each change.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/settings/rules/tests/support/page_outline.hpp"
#include "stream-ui/settings/rules/trusted_devices_screen.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using test::outline;

// The peer's id and name are fixed and differ from those of the row's device, so a flip recorded
// as "tv" shows that the id came from the row and not from this record.
core::ZYLLocalTrustRecord record(std::string platform, core::ZYLLocalRole role, bool autoJoin) {
  core::ZYLLocalTrustRecord peer;
  peer.id = "peer";
  peer.name = "Pixel";
  peer.platform = std::move(platform);
  peer.localRole = role;
  peer.autoJoin = autoJoin;
  return peer;
}

// The name is derived from the id, so "a" reads as "Device a" in an outline. Without a peer the
// device has no local trust record.
ZYLTrustedDevicePresentation device(const std::string& id, std::optional<core::ZYLLocalTrustRecord> peer = {}) {
  return {id, "Device " + id, "today", std::move(peer)};
}

class TrustedDevicesScreen : public ::testing::Test {
 protected:
  void SetUp() override { language_.store(platform::Json("english")); }

  std::shared_ptr<ZYLTrustedDevicesScreen> make(std::vector<ZYLTrustedDevicePresentation> devices,
                                                bool withAutoJoin = true) {
    // The callbacks write into the fixture's own lists, so a screen must not call them after the
    // fixture is gone. The auto-join action starts empty and is filled in only on request.
    ZYLTrustedDevicesInputs inputs{std::move(devices),
                                   [this](const ZYLTrustedDevicePresentation& d) { revoked.push_back(d); },
                                   {}, true};
    if (withAutoJoin) {
      inputs.setAutoJoin = [this](const ZYLTrustedDevicePresentation& d, bool on) {
        flips.emplace_back(d.id(), on);
      };
    }
    auto screen = std::make_shared<ZYLTrustedDevicesScreen>(std::move(inputs));
    // Set after construction, so `redraws` counts only what changes from here on.
    screen->changed = [this] { ++redraws; };
    return screen;
  }
  // A copy: the row's action outlives the page it came from.
  static RowLabel rowOf(ZYLTrustedDevicesScreen& screen, std::size_t index) {
    // The index counts label rows and skips dividers and toggles: in "Device a", "-", "Device b",
    // index 1 is "Device b".
    const auto page = screen.page();
    return *test::itemsOf<RowLabel>(test::sectionAt(page, 0)).at(index);
  }

  // Devices passed to revoke, flips as device id and wanted value, and the number of change
  // notices, each gathered over one whole test.
  std::vector<ZYLTrustedDevicePresentation> revoked;
  std::vector<std::pair<std::string, bool>> flips;
  int redraws = 0;
  test::ClientLanguage language_;
};

TEST_F(TrustedDevicesScreen, AnEmptyListShowsOnlyTheEmptyState) {
  for (const bool indonesian : {false, true}) {
    language_.store(platform::Json(indonesian ? "indonesian" : "english"));
    // The screen is gone after this statement. The page is kept as a value and only its texts are
    // read.
    const auto page = make({})->page();
    EXPECT_EQ(page.title, indonesian ? "Perangkat tepercaya" : "Trusted devices");
    ASSERT_EQ(page.blocks.size(), 1u);
    const auto& empty = std::get<EmptyState>(page.blocks[0]);
    EXPECT_EQ(empty.symbol, "checkmark.shield");
    EXPECT_EQ(empty.title, indonesian ? "Tidak ada perangkat tepercaya" : "No trusted devices");
    EXPECT_EQ(empty.message, indonesian ? "Perangkat yang Anda setujui akan tampil di sini. Akses dapat dicabut kapan saja."
                                        : "Devices you approve will appear here. You can revoke access at any time.");
  }
}

TEST_F(TrustedDevicesScreen, RowsStandInOrderWithADividerBeforeAllButTheFirst) {
  const auto one = make({device("a")})->page();
  ASSERT_EQ(one.blocks.size(), 1u);
  EXPECT_FALSE(test::sectionAt(one, 0).title.has_value());
  EXPECT_EQ(outline(test::sectionAt(one, 0)), (std::vector<std::string>{"Device a"}));

  const auto three = make({device("a"), device("b"), device("c")})->page();
  EXPECT_EQ(outline(test::sectionAt(three, 0)),
            (std::vector<std::string>{"Device a", "-", "Device b", "-", "Device c"}));
  const auto& row = *test::itemsOf<RowLabel>(test::sectionAt(three, 0))[1];
  // Only the words around the time are translated. "today" is the text the device was given, and
  // it stays as it is in the Indonesian note below.
  EXPECT_EQ(row.note, "Last seen today");
  EXPECT_EQ(row.symbol, "desktopcomputer");
  EXPECT_EQ(row.trailing, "trash");
  EXPECT_FALSE(row.asset.has_value());

  language_.store(platform::Json("indonesian"));
  EXPECT_EQ(test::itemsOf<RowLabel>(test::sectionAt(make({device("a")})->page(), 0))[0]->note,
            "Terakhir terlihat today");
}

TEST_F(TrustedDevicesScreen, OnlyALocallyPairedAndroidHostWithAnAutoJoinActionShowsTheSwitch) {
  struct Case {
    const char* what;
    std::optional<core::ZYLLocalTrustRecord> peer;
    bool withAutoJoin;
    bool switchShown;
  };
  // The first case meets every condition: a peer record, the platform exactly "android", this
  // device as the player, and an auto-join action. Each later case breaks just one of them, so a
  // failure names the condition that was lost. Platform text is compared as it stands, without
  // folding case or trimming spaces.
  const Case cases[] = {
      {"Android host", record("android", core::ZYLLocalRole::player, true), true, true},
      {"no record", std::nullopt, true, false},
      {"this device hosts", record("android", core::ZYLLocalRole::host, true), true, false},
      {"capitalised platform", record("Android", core::ZYLLocalRole::player, true), true, false},
      {"padded platform", record("android ", core::ZYLLocalRole::player, true), true, false},
      {"no auto-join action", record("android", core::ZYLLocalRole::player, true), false, false},
  };
  for (const auto& c : cases) {
    const auto page = make({device("a", c.peer)}, c.withAutoJoin)->page();
    const auto toggles = test::itemsOf<Toggle>(test::sectionAt(page, 0));
    // Asserted, not just expected, because toggles[0] is read next and would not exist in an empty
    // list.
    ASSERT_EQ(toggles.size(), c.switchShown ? 1u : 0u) << c.what;
    if (c.switchShown) {
      EXPECT_EQ(toggles[0]->title, "Auto join");
      EXPECT_FALSE(toggles[0]->note.has_value());
      EXPECT_TRUE(toggles[0]->enabled);
      // The record was made with autoJoin true, and the switch reads that flag.
      EXPECT_TRUE(toggles[0]->value.get());
    }
  }
}

TEST_F(TrustedDevicesScreen, AFlipAsksTheOwnerAndTheSwitchKeepsThePublishedFlag) {
  auto android = device("tv", record("android", core::ZYLLocalRole::player, false));
  // Device "a" has no peer and so no switch, which makes the first toggle on the page the one for
  // "tv".
  auto screen = make({device("a"), android});
  auto page = screen->page();
  const auto& toggle = *test::itemsOf<Toggle>(test::sectionAt(page, 0)).at(0);
  toggle.value.set(true);
  EXPECT_EQ(flips, (std::vector<std::pair<std::string, bool>>{{"tv", true}}));
  // Nothing published yet: the switch still reads false.
  EXPECT_FALSE(test::itemsOf<Toggle>(test::sectionAt(screen->page(), 0)).at(0)->value.get());

  auto stored = ZYLTrustedDevicePresentation("tv", "Device tv", "today",
                                             record("android", core::ZYLLocalRole::player, true));
  // The inputs are replaced as a whole, so the current callbacks are passed along with the new
  // list. Leaving out the auto-join action would remove the switch this test reads next.
  screen->apply({{device("a"), stored}, screen->inputs().revoke, screen->inputs().setAutoJoin, true});
  EXPECT_TRUE(test::itemsOf<Toggle>(test::sectionAt(screen->page(), 0)).at(0)->value.get());
}

TEST_F(TrustedDevicesScreen, CancelAndDismissalClearWithoutRevoking) {
  auto screen = make({device("a"), device("b")});
  EXPECT_FALSE(screen->alert().has_value());
  // The tap must not revoke anything yet: it stores the device as pending and sends one change
  // notice.
  rowOf(*screen, 1).action();
  ASSERT_TRUE(screen->pendingRevoke().has_value());
  EXPECT_EQ(screen->pendingRevoke()->id(), "b");
  EXPECT_EQ(redraws, 1);

  const auto alert = screen->alert();
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->title, "Revoke this device?");
  EXPECT_EQ(alert->message, "It must be paired again before it can connect.");
  // The count is asserted first because the buttons are used by position from here on: 0 cancels
  // and 1 revokes.
  ASSERT_EQ(alert->buttons.size(), 2u);
  EXPECT_EQ(alert->buttons[0].title, "Cancel");
  EXPECT_EQ(alert->buttons[0].role, AlertRole::cancel);
  EXPECT_EQ(alert->buttons[1].title, "Revoke");
  EXPECT_EQ(alert->buttons[1].role, AlertRole::destructive);

  alert->buttons[0].action();
  EXPECT_FALSE(screen->pendingRevoke().has_value());
  EXPECT_FALSE(screen->alert().has_value());

  // The second way out is closing the alert without pressing a button. It must clear the pending
  // device just as Cancel does, and neither way may reach the revoke callback.
  rowOf(*screen, 0).action();
  screen->dismissAlert();
  EXPECT_FALSE(screen->pendingRevoke().has_value());
  EXPECT_TRUE(revoked.empty());
}

TEST_F(TrustedDevicesScreen, RevokeCallsOnceWithTheTappedDeviceEvenAfterTheListChanged) {
  auto screen = make({device("a"), device("b")});
  rowOf(*screen, 1).action();
  const auto alert = screen->alert();
  // The owner publishes a list without "b" while the alert is open.
  screen->apply({{device("a")}, screen->inputs().revoke, screen->inputs().setAutoJoin, true});
  // The pending device survives the new list because it is held as a device and not as a row
  // position; index 1 no longer exists once only "a" is left.
  ASSERT_TRUE(screen->pendingRevoke().has_value());
  // This alert was taken before the list changed, and its button must still work on the device
  // that was tapped.
  alert->buttons[1].action();
  ASSERT_EQ(revoked.size(), 1u);
  // The whole device is compared, so the owner receives the full entry for "b" although its list
  // no longer has one.
  EXPECT_EQ(revoked[0], device("b"));
  // The press itself clears the pending device; no dismissAlert() call is needed after it.
  EXPECT_FALSE(screen->pendingRevoke().has_value());
  // A second press of a stale alert revokes nothing more.
  alert->buttons[1].action();
  EXPECT_EQ(revoked.size(), 1u);

  language_.store(platform::Json("indonesian"));
  // A finished revoke leaves the screen ready for the next tap. Row 0 is "a", the one device left,
  // and its alert takes the language stored just before.
  rowOf(*screen, 0).action();
  const auto translated = screen->alert();
  EXPECT_EQ(translated->title, "Cabut perangkat ini?");
  EXPECT_EQ(translated->message, "Perangkat harus dipasangkan kembali sebelum dapat terhubung.");
  EXPECT_EQ(translated->buttons[0].title, "Batal");
  EXPECT_EQ(translated->buttons[1].title, "Cabut");
}

}  // namespace
}  // namespace zyl::ui
