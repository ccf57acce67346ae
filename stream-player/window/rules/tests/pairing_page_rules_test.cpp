// The internet pairing page's width, middle part, toggles and button bar
// for each mode and role, the permission mask, and the trusted rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/rules/pairing_page.hpp"

namespace zyl::player {
namespace {

using B = PairingButton;
using M = PairingPageMode;

// Reduces the bar to its button kinds in display order, so one vector comparison checks presence,
// absence and order together.
std::vector<B> members(const PairingPage& page) {
  std::vector<B> shown;
  for (const auto& member : page.bar) shown.push_back(member.member);
  return shown;
}

// Returns a pointer into the page's own bar, or null when the button is absent. The page must
// outlive the pointer: calls on a temporary page have to use the result within the same
// expression, as the tests below do.
const PairingBarMember* find(const PairingPage& page, B member) {
  for (const auto& shown : page.bar) {
    if (shown.member == member) return &shown;
  }
  return nullptr;
}

// English is selected before each test because the labels are compared with English text, and
// Indonesian is put back afterwards for the tests of other fixtures.
class PairingPageTable : public ::testing::Test {
 protected:
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::english); }
  void TearDown() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }
};

TEST_F(PairingPageTable, EachModeAndRoleHasItsWidthMiddleAndBar) {
  // Width follows the mode, except for the trusted list, which is 840 for a host and 680 for a
  // player. The toggles follow the role alone: on for a host, off for a player. Role also matters
  // to the policy bar, where a player gets Cancel without Save.
  const struct {
    M mode;
    InternetRole role;
    int width;
    PairingMiddle middle;
    std::vector<B> bar;
    bool toggles;
  } cases[] = {
      {M::trusted, InternetRole::host, 840, PairingMiddle::trusted, {B::count, B::refresh, B::close}, true},
      {M::trusted, InternetRole::player, 680, PairingMiddle::trusted, {B::count, B::refresh, B::close}, false},
      {M::code, InternetRole::host, 640, PairingMiddle::code, {B::close}, true},
      {M::add, InternetRole::player, 640, PairingMiddle::entry, {B::close, B::send}, false},
      {M::connectCode, InternetRole::player, 640, PairingMiddle::entry, {B::close, B::send}, false},
      {M::policy, InternetRole::host, 460, PairingMiddle::peer, {B::cancel, B::save}, true},
      {M::policy, InternetRole::player, 460, PairingMiddle::peer, {B::cancel}, false},
      {M::confirmRevoke, InternetRole::host, 460, PairingMiddle::peer, {B::cancel, B::revoke}, true},
      {M::confirmRevoke, InternetRole::player, 460, PairingMiddle::peer, {B::cancel, B::revoke}, false},
  };
  for (const auto& c : cases) {
    PairingPageInputs inputs;
    inputs.mode = c.mode;
    inputs.role = c.role;
    inputs.rows = 3;
    const auto page = pairingPage(inputs);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.middle, c.middle);
    EXPECT_EQ(members(page), c.bar) << page.width;
    EXPECT_EQ(page.togglesEnabled, c.toggles);
    // Busy overrides the role: the toggles of a host page go off too, whatever the mode.
    inputs.busy = true;
    EXPECT_FALSE(pairingPage(inputs).togglesEnabled);
  }
}

TEST_F(PairingPageTable, LabelsAndEnabledRulesOfTheBar) {
  PairingPageInputs trusted;
  trusted.mode = M::trusted;
  trusted.rows = 2;
  auto page = pairingPage(trusted);
  // The first bar member is the count, whose label is built from the row number and the translated
  // word: 2 rows give "2 Trusted devices".
  EXPECT_EQ(page.bar[0].label, "2 " + internetText("trusted"));
  EXPECT_EQ(find(page, B::refresh)->label, "refresh");
  EXPECT_TRUE(find(page, B::refresh)->enabled);
  EXPECT_EQ(find(page, B::close)->label, "Close");
  // Either busy flag is enough to disable Refresh, so each is set while the other is false.
  trusted.clientBusy = true;
  EXPECT_FALSE(find(pairingPage(trusted), B::refresh)->enabled);
  trusted.clientBusy = false;
  trusted.busy = true;
  EXPECT_FALSE(find(pairingPage(trusted), B::refresh)->enabled);

  PairingPageInputs entry;
  entry.mode = M::add;
  entry.role = InternetRole::player;
  // canSubmitCode is still at its default here, so Send starts disabled and needs the caller to
  // say that the code is complete enough to send.
  EXPECT_FALSE(find(pairingPage(entry), B::send)->enabled);
  entry.canSubmitCode = true;
  EXPECT_TRUE(find(pairingPage(entry), B::send)->enabled);
  // Send is the highlighted button of the entry page, and Close beside it is not.
  EXPECT_TRUE(find(pairingPage(entry), B::send)->primary);
  EXPECT_FALSE(find(pairingPage(entry), B::close)->primary);

  PairingPageInputs revoke;
  revoke.mode = M::confirmRevoke;
  EXPECT_EQ(find(pairingPage(revoke), B::cancel)->label, "Cancel");
  // Compared with the host's own role text lookup and not with a literal, so both sides must share
  // that wording.
  EXPECT_EQ(find(pairingPage(revoke), B::revoke)->label, host::ZYLHostRoleText::localizedCopy("Revoke"));
  EXPECT_TRUE(find(pairingPage(revoke), B::cancel)->enabled);
  // Busy blocks the action but not the way out: Revoke goes off while Cancel stays enabled.
  revoke.busy = true;
  EXPECT_FALSE(find(pairingPage(revoke), B::revoke)->enabled);
  EXPECT_TRUE(find(pairingPage(revoke), B::cancel)->enabled);
}

TEST_F(PairingPageTable, SaveIsDisabledWhileTheMaskEqualsTheRecordsIntegerMask) {
  // Save needs a difference between the chosen mask and the record. Mask 3 against a stored 3 is
  // no change, 1 against 3 is, and busy disables it even then. A stored value that is not an
  // integer equals no mask, so "3" and 3.0 leave Save enabled with mask 3. A missing field is not
  // read as 0 either: mask 0 can still be saved.
  const struct {
    platform::Json record;
    int mask;
    bool busy;
    bool enabled;
  } cases[] = {
      {{{"id", "p"}, {"input_devices", 3}}, 3, false, false},
      {{{"id", "p"}, {"input_devices", 3}}, 1, false, true},
      {{{"id", "p"}, {"input_devices", 3}}, 1, true, false},
      {{{"id", "p"}, {"input_devices", "3"}}, 3, false, true},  // not an integer
      {{{"id", "p"}, {"input_devices", 3.0}}, 3, false, true},
      {{{"id", "p"}}, 0, false, true},
  };
  for (const auto& c : cases) {
    // The role stays at its default, which has to be the host, because the policy bar holds a Save
    // button for that role alone.
    PairingPageInputs inputs;
    inputs.mode = M::policy;
    inputs.selected = c.record;
    inputs.inputDevices = c.mask;
    inputs.busy = c.busy;
    EXPECT_EQ(find(pairingPage(inputs), B::save)->enabled, c.enabled) << c.record.dump();
  }
}

TEST_F(PairingPageTable, TogglesSetAndClearOneBitEach) {
  // Setting entries 0 and 2 on an empty mask gives 1 + 4 = 5, and clearing entry 0 leaves 4.
  // Clearing entry 1 in 7 takes away 2 and leaves 5. The last check sets a bit that is already
  // set, which must change nothing, unlike a flip.
  int mask = 0;
  mask = toggledMask(mask, kPairingPermissions[0].bit, true);
  mask = toggledMask(mask, kPairingPermissions[2].bit, true);
  EXPECT_EQ(mask, 5);
  EXPECT_EQ(toggledMask(mask, kPairingPermissions[0].bit, false), 4);
  EXPECT_EQ(toggledMask(7, kPairingPermissions[1].bit, false), 5);
  EXPECT_EQ(toggledMask(5, kPairingPermissions[0].bit, true), 5);
}

TEST_F(PairingPageTable, RowsKeepRecordsWithATextIdAndCapitaliseOnlyTheTile) {
  InternetDevice windows;
  windows.label = "Den";
  windows.platform = "windows";
  InternetDevice mac;
  mac.label = "Studio";
  mac.platform = "mac OS";
  // Three of the six records are dropped: a numeric id, no id at all, and a bare string that is
  // not an object. Records 0, 3 and 4 remain.
  const std::vector<platform::Json> records{
      {{"id", "a"}}, {{"id", 7}}, {{"name", "x"}}, {{"id", "b"}}, {{"id", "c"}}, platform::Json("id")};
  // Runs parallel to the records, index by index, before any record is dropped. So "b" at index 3
  // gets the empty peer and "c" at index 4 gets the Mac; matching by output row would give both of
  // them the Windows peer.
  const std::vector<std::optional<InternetDevice>> peers{windows, windows, windows, std::nullopt, mac, std::nullopt};
  const auto rows = pairingRows(records, peers);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "a");
  EXPECT_EQ(rows[0].label, std::optional<std::string>("Den"));
  // The tile's platform is capitalised while the text line keeps the peer's spelling.
  EXPECT_EQ(rows[0].tilePlatform, "Windows");
  EXPECT_EQ(rows[0].line, "windows \u00B7 Internet");
  EXPECT_EQ(rows[1].id, "b");
  // A record without a peer still makes a row: no label, an empty tile platform, and a line that
  // starts with the space before the dot.
  EXPECT_EQ(rows[1].label, std::nullopt);
  EXPECT_EQ(rows[1].tilePlatform, "");
  EXPECT_EQ(rows[1].line, " \u00B7 Internet");
  // Each word gets one capital and the rest goes to lower case, so "mac OS" becomes "Mac Os".
  EXPECT_EQ(rows[2].tilePlatform, "Mac Os");
}

TEST_F(PairingPageTable, DevicesOfOneNameAreToldApartByTheirIds) {
  const auto device = [](std::string id, std::string label) {
    InternetDevice made;
    made.id = std::move(id);
    made.label = std::move(label);
    return made;
  };
  const std::vector<platform::Json> records{{{"id", "a"}}, {{"id", "b"}}, {{"id", "c"}}};
  const std::vector<std::optional<InternetDevice>> peers{device("0123456789ab-first", "Den"),
                                                         device("fedcba987654-second", "Den"),
                                                         device("aaaaaaaabbbb-third", "Studio")};
  const auto rows = pairingRows(records, peers);
  ASSERT_EQ(rows.size(), 3u);
  // A label used by two devices gets the first eight characters of the device id in brackets:
  // "0123456789ab-first" gives 01234567. The suffix comes from the peer's id and not from the
  // record's, which is just "a" here.
  EXPECT_EQ(rows[0].label, std::optional<std::string>("Den (01234567)"));
  EXPECT_EQ(rows[1].label, std::optional<std::string>("Den (fedcba98)"));
  EXPECT_EQ(rows[2].label, std::optional<std::string>("Studio")) << "a name of its own stays as it is";
}

}  // namespace
}  // namespace zyl::player
