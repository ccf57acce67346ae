/*
 * Checks that the callbacks built by ZYLRootWiring reach the right root operation with the right
 * arguments. The fixture fills the root's actions with closures that append a line of text to one
 * shared event list; a test builds the wiring, calls the callbacks it returns and compares the
 * list. Because the list keeps order, it also proves sequences such as clearing the sheet before
 * cancelling the pairing. The last test takes actions away and expects silence instead of a call
 * to another one.
 */
#include "stream-ui/sheets/rules/root_wiring.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

using Events = std::vector<std::string>;
using enum ZYLConnectionNoticeKind;

// The id is what the recorded events show, so tests tell devices apart by it; the other values are
// filler that no check here reads.
ZYLDevicePresentation device(std::string id) {
  return ZYLDevicePresentation(id, "Desk " + id, "192.168.1.2", ZYLDevicePlatform::windows, ZYLDeviceState::online,
                               true, false);
}

ZYLSteamGamePresentation game(std::string id) { return ZYLSteamGamePresentation(id, "Game " + id, "", true, std::nullopt); }

// Every root input records its call with its arguments.
class RootWiring : public ::testing::Test {
 protected:
  // The recording closures hold the fixture's this pointer, so a wiring made here must not outlive
  // the test.
  ZYLRootWiring wiring() { return ZYLRootWiring(recordingActions()); }
  ZYLRootActions recordingActions() {
    ZYLRootActions actions;
    actions.loadSteamArtwork = [this](const ZYLDevicePresentation& d, const ZYLSteamGamePresentation& g) {
      events_.push_back("artwork " + d.id() + " " + g.id());
    };
    actions.launch = [this](const ZYLDevicePresentation& d, ZYLLaunchMode mode,
                            const std::optional<ZYLSteamGamePresentation>& g) {
      // An absent game is written as "none", so a lost or invented game shows up in the
      // comparison. The mode's raw value can contain spaces: the Steam mode gives "launch d1 Steam
      // Library 570".
      events_.push_back("launch " + d.id() + " " + std::string(mode.rawValue()) + " " + (g ? g->id() : "none"));
    };
    actions.pairDevice = [this](const ZYLDevicePresentation& d, const std::string& code) {
      events_.push_back("pair " + d.id() + " " + code);
    };
    actions.cancelPairing = [this] { events_.push_back("cancelPairing"); };
    actions.acceptConnectionNotice = [this](const ZYLConnectionNotice& n) { events_.push_back("accept " + n.id()); };
    actions.rejectConnectionNotice = [this](const ZYLConnectionNotice& n) { events_.push_back("reject " + n.id()); };
    actions.select = [this](const ZYLDevicePresentation& d) { events_.push_back("select " + d.id()); };
    actions.presentActivePlayerSession = [this] { events_.push_back("presentActivePlayerSession"); };
    return actions;
  }
  Events events_;
  test::ClientLanguage language_;
};

TEST_F(RootWiring, NoticeButtonsByKindInBothLanguages) {
  using Role = ZYLNoticeButtonRole;
  using Answer = ZYLNoticeAnswer;
  const struct {
    ZYLConnectionNoticeKind kind;
    bool indonesian;
    std::vector<ZYLNoticeButton> buttons;
    // Empty for the OK button, whose answer is none: closing the alert asks nothing of the root.
    Events pressed;  // pressing each button in turn
  } cases[] = {
      {connecting, false, {{"Cancel", Role::cancel, Answer::reject}}, {"reject n"}},
      {connecting, true, {{"Batal", Role::cancel, Answer::reject}}, {"reject n"}},
      {pairingApproval, false,
       {{"Decline", Role::cancel, Answer::reject}, {"Accept", Role::defaultAction, Answer::accept}},
       {"reject n", "accept n"}},
      {pairingApproval, true,
       {{"Tolak", Role::cancel, Answer::reject}, {"Terima", Role::defaultAction, Answer::accept}},
       {"reject n", "accept n"}},
      {identityChanged, false,
       {{"Cancel", Role::cancel, Answer::reject}, {"Trust & continue", Role::defaultAction, Answer::accept}},
       {"reject n", "accept n"}},
      {identityChanged, true,
       {{"Batal", Role::cancel, Answer::reject}, {"Percayai & lanjutkan", Role::defaultAction, Answer::accept}},
       {"reject n", "accept n"}},
      {resolutionAdjusted, false,
       {{"Cancel", Role::cancel, Answer::reject}, {"Continue", Role::defaultAction, Answer::accept}},
       {"reject n", "accept n"}},
      {resolutionAdjusted, true,
       {{"Batal", Role::cancel, Answer::reject}, {"Lanjutkan", Role::defaultAction, Answer::accept}},
       {"reject n", "accept n"}},
      {failed, false, {{"OK", Role::defaultAction, Answer::none}}, {}},
      {failed, true, {{"OK", Role::defaultAction, Answer::none}}, {}},
      {latency, false, {{"OK", Role::defaultAction, Answer::none}}, {}},
      {latency, true, {{"OK", Role::defaultAction, Answer::none}}, {}},
  };
  const auto bound = wiring();
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(entry.kind)) + (entry.indonesian ? " id" : " en"));
    // Stored before noticeButtons is called, since that call picks the titles in the language of
    // the moment.
    language_.store(platform::Json(entry.indonesian ? "indonesian" : "english"));
    const auto buttons = noticeButtons(entry.kind);
    EXPECT_EQ(buttons, entry.buttons);
    events_.clear();
    const ZYLConnectionNotice notice("n", entry.kind, "Title", "Message");
    // The second pair of parentheses runs the callback. An OK button must give a callable function
    // too, because calling an empty std::function throws std::bad_function_call.
    for (const auto& button : buttons) bound.noticeAction(button, notice)();
    EXPECT_EQ(events_, entry.pressed);
  }
}

// Two sheets from one wiring are alive together, so a device remembered in the wiring instead of
// in the callbacks would show as d2 in calls made through the first sheet.
TEST_F(RootWiring, TheLaunchSheetNamesItsDeviceAndPassesTheGameThrough) {
  const auto bound = wiring();
  const auto sheet = bound.launchSheet(device("d1"));
  const auto other = bound.launchSheet(device("d2"));
  sheet.launch(ZYLLaunchMode::desktop, std::nullopt);
  sheet.launch(ZYLLaunchMode::steam, game("570"));
  sheet.loadArtwork(game("570"));
  sheet.loadArtwork(game("440"));
  other.loadArtwork(game("570"));
  EXPECT_EQ(events_, (Events{"launch d1 Desktop streaming none", "launch d1 Steam Library 570", "artwork d1 570",
                             "artwork d1 440", "artwork d2 570"}));
}

TEST_F(RootWiring, PairingCompletionPairsWithACodeOrClearsThenCancels) {
  const auto bound = wiring();
  // The clearing closure records as well, which lets the list prove that it runs before
  // cancelPairing. The completion is called three times, so it has to stay usable after the first
  // call.
  const auto completion = bound.pairingCompletion(device("d1"), [this] { events_.push_back("clear sheet"); });
  completion(std::string("X7K9"));
  completion(std::nullopt);
  completion(std::string(""));  // a code, even empty, is passed on as it is
  EXPECT_EQ(events_, (Events{"pair d1 X7K9", "clear sheet", "cancelPairing", "pair d1 "}));
}

TEST_F(RootWiring, DismissingEitherSheetAndTappingADeviceReachTheRoot) {
  const auto bound = wiring();
  bound.settingsDismissed()();
  EXPECT_EQ(events_, Events{"presentActivePlayerSession"});
  // Both dismissals reach the same action and record the same text, so the count is what tells
  // that the second one arrived.
  bound.trustedDevicesDismissed()();
  EXPECT_EQ(events_.size(), 2u);
  bound.selectDevice()(device("d3"));
  EXPECT_EQ(events_, (Events{"presentActivePlayerSession", "presentActivePlayerSession", "select d3"}));
}

// Calling an empty std::function throws, so the first half passes by getting through these calls.
// The second half removes one action at a time and leaves the others recording, which exposes a
// callback that falls through to a different operation.
TEST_F(RootWiring, MissingActionsAreSkipped) {
  const ZYLRootWiring bare{ZYLRootActions{}};
  bare.launchSheet(device("d1")).launch(ZYLLaunchMode::desktop, std::nullopt);
  // The clearing closure is null here as well and has to be skipped like the actions.
  bare.pairingCompletion(device("d1"), nullptr)(std::nullopt);
  bare.noticeAction(noticeButtons(connecting)[0], ZYLConnectionNotice("n", connecting, "", ""))();
  bare.settingsDismissed()();
  bare.selectDevice()(device("d1"));
  // Each input whose own action is missing reaches none of the others.
  const struct {
    const char* name;
    // remove empties one action of a full set; use then calls a callback that depends on it.
    std::function<void(ZYLRootActions&)> remove;
    std::function<void(const ZYLRootWiring&)> use;
  } cases[] = {
      {"launch", [](ZYLRootActions& a) { a.launch = nullptr; },
       [](const ZYLRootWiring& w) { w.launchSheet(device("d1")).launch(ZYLLaunchMode::desktop, std::nullopt); }},
      {"artwork", [](ZYLRootActions& a) { a.loadSteamArtwork = nullptr; },
       [](const ZYLRootWiring& w) { w.launchSheet(device("d1")).loadArtwork(game("g1")); }},
      {"pairing code", [](ZYLRootActions& a) { a.pairDevice = nullptr; },
       [](const ZYLRootWiring& w) { w.pairingCompletion(device("d1"), nullptr)(std::string("X7K9")); }},
      {"pairing cancelled", [](ZYLRootActions& a) { a.cancelPairing = nullptr; },
       [](const ZYLRootWiring& w) { w.pairingCompletion(device("d1"), nullptr)(std::nullopt); }},
      {"notice", [](ZYLRootActions& a) { a.rejectConnectionNotice = nullptr; },
       [](const ZYLRootWiring& w) {
         // The first button of a connecting notice answers reject, so this press needs the action
         // just removed.
         w.noticeAction(noticeButtons(connecting)[0], ZYLConnectionNotice("n", connecting, "", ""))();
       }},
      {"settings dismissed", [](ZYLRootActions& a) { a.presentActivePlayerSession = nullptr; },
       [](const ZYLRootWiring& w) { w.settingsDismissed()(); }},
      {"trusted devices dismissed", [](ZYLRootActions& a) { a.presentActivePlayerSession = nullptr; },
       [](const ZYLRootWiring& w) { w.trustedDevicesDismissed()(); }},
      {"select", [](ZYLRootActions& a) { a.select = nullptr; },
       [](const ZYLRootWiring& w) { w.selectDevice()(device("d1")); }},
  };
  for (const auto& c : cases) {
    events_.clear();
    // A fresh full set for each case, because the previous one was changed and then moved from.
    auto actions = recordingActions();
    c.remove(actions);
    c.use(ZYLRootWiring(std::move(actions)));
    EXPECT_EQ(events_, Events{}) << c.name;
  }
}

}  // namespace
}  // namespace zyl::ui
