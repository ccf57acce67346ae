/*
 * Drives ZYLSettingsRoot through opening, editing, applying and closing, and checks the pages it
 * builds for the player layout and the full layout. A root is built from inputs whose closures
 * write into an Owner, where the tests read what the root handed out. The root keeps two copies of
 * the streaming settings: edits reach the draft through a binding, applying from the home makes
 * the draft the applied copy, and closing asks first while the two differ. A presentation
 * published later changes neither copy.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/settings/rules/general_settings_rows.hpp"
#include "stream-ui/settings/rules/settings_root.hpp"
#include "stream-ui/settings/rules/tests/support/page_lookup.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;
using test::findItem;

// What each owner did, as the two root screens hand their operations over.
struct Owner {
  // Gains one entry per apply handed over, so an empty list proves that nothing was applied.
  std::vector<Draft> applied;
  std::vector<std::string> revoked;
  std::vector<std::string> cameraRevoked;
  int cameraStops = 0;
  int rechecks = 0;
  int diagnostics = 0;
  int dismissals = 0;
};

ZYLDashboardPresentation published(Draft settings = {}) {
  return test::PresentationFixture().withTrustedDevices().withSettings(settings);
}

// The phone root in the player role: revoke at its default, no auto-join,
// its own camera closures, a constant player connection holding false.
ZYLSettingsRootInputs phoneOwner(Owner& owner, ZYLDashboardPresentation presentation) {
  // Only the presentation is named here. A closure that is not assigned below keeps the default
  // from ZYLSettingsRootInputs, which is how revokeTrustedDevice stays at its default for the
  // phone.
  ZYLSettingsRootInputs inputs{.presentation = std::move(presentation)};
  // The closures hold the owner by reference, so it has to outlive the root that is built from
  // these inputs.
  inputs.applyStreamingSettings = [&owner](const Draft& d) { owner.applied.push_back(d); };
  inputs.recheckCodecs = [&owner] { ++owner.rechecks; };
  inputs.runDiagnostics = [&owner] { ++owner.diagnostics; };
  inputs.setRequiresConnectionCode = [](bool) {};
  inputs.stopCameraSharing = [&owner] { ++owner.cameraStops; };
  inputs.revokeCameraDevice = [&owner](const ZYLTrustedDevicePresentation& d) { owner.cameraRevoked.push_back(d.id()); };
  // What selects the player layout is that a connection is present, not the value it holds.
  inputs.playerConnection = ZYLBinding<bool>::constant(false);
  return inputs;
}

// The television root: its own revoke, no auto-join, the camera closures at
// their defaults, no player connection.
ZYLSettingsRootInputs televisionOwner(Owner& owner, ZYLDashboardPresentation presentation) {
  // playerConnection stays unset, and that gives this root the full layout.
  ZYLSettingsRootInputs inputs{.presentation = std::move(presentation)};
  inputs.applyStreamingSettings = [&owner](const Draft& d) { owner.applied.push_back(d); };
  inputs.revokeTrustedDevice = [&owner](const ZYLTrustedDevicePresentation& d) { owner.revoked.push_back(d.id()); };
  inputs.recheckCodecs = [&owner] { ++owner.rechecks; };
  inputs.runDiagnostics = [&owner] { ++owner.diagnostics; };
  inputs.setRequiresConnectionCode = [](bool) {};
  return inputs;
}

ZYLSettingsRootRows rowsOf(const ZYLDashboardPresentation& presentation) {
  // The destinations are left empty since the tests read ids, titles and notes of these rows and
  // never navigate. The last two members of the result are empty as well.
  const ZYLGeneralDestinations none{};
  return {generalDeviceRow(presentation, none), generalLanguageAndDiagnostics(presentation, none),
          generalHelpAndAbout(presentation, none), generalSection(presentation, none), {}, {}};
}

class SettingsRoot : public ::testing::Test {
 protected:
  // Stores English before each test, so expected texts are English until a test switches the
  // language itself.
  void SetUp() override { language(false); }
  void language(bool indonesian) { language_.store(platform::Json(indonesian ? "indonesian" : "english")); }

  // A root as a sheet opens it, dismissing into the owner's count.
  std::unique_ptr<ZYLSettingsRoot> open(ZYLSettingsRootInputs inputs) {
    auto root = std::make_unique<ZYLSettingsRoot>(std::move(inputs));
    // Dismissals are counted in the fixture's owner, even for a root whose other closures write
    // into a different Owner.
    root->setDismiss([this] { ++owner.dismissals; });
    return root;
  }
  // Works on its own copy of the alert, because a button's action may clear the alert on the root
  // while it runs. The return type is void because ASSERT_TRUE needs that; a failed assertion
  // leaves this helper but not the calling test.
  static void press(const ZYLSettingsRoot& root, const std::string& title) {
    const auto alert = root.alert();
    ASSERT_TRUE(alert.has_value());
    for (const auto& button : alert->buttons) {
      if (button.title == title) return button.action();
    }
    ADD_FAILURE() << "no button " << title;
  }
  // The home's Apply, as its button runs it.
  static void applyFromHome(const ZYLSettingsRoot& root) {
    // The home lives only for this call. What it applies remains, because it works on the root's
    // draft and reports the applied settings back to the root.
    const auto home = root.makeHome();
    ASSERT_TRUE(home->canApply());
    home->applyChanges();
  }

  test::ClientLanguage language_;
  Owner owner;
};

TEST_F(SettingsRoot, BothCopiesStartFromThePublishedSettingsAndANewPresentationLeavesThem) {
  Draft settings;
  // 30 differs from the default of 60, so the published settings can be told from a default Draft
  // in the checks below.
  settings.framesPerSecond = 30;
  auto root = open(televisionOwner(owner, published(settings)));
  EXPECT_EQ(root->draft(), settings);
  EXPECT_EQ(root->applied(), settings);
  EXPECT_FALSE(root->showDiscardWarning());
  root->draftBinding().set(Draft());
  root->apply(published(Draft()));
  EXPECT_EQ(root->presentation().streamingSettings, Draft());
  EXPECT_EQ(root->draft(), Draft());
  // The draft now equals what is published, yet changes count as unapplied: the draft is measured
  // against the applied copy, still at 30, and not against the presentation.
  EXPECT_EQ(root->applied(), settings);
  EXPECT_TRUE(root->hasUnappliedChanges());
}

TEST_F(SettingsRoot, ClosingDismissesAtOnceOrAsksFirst) {
  struct Case {
    const char* name;
    std::function<void(ZYLSettingsRoot&)> act;
    bool asks;
  };
  // Edits the way a screen does, through a binding to a single field of the root's draft.
  const auto setFps = [](ZYLSettingsRoot& root, std::int64_t fps) {
    fieldBinding(root.draftBinding(), &Draft::framesPerSecond).set(fps);
  };
  // The comparison is by value, not by a flag that remembers an edit: 30 and then back to 60
  // leaves nothing to ask about.
  const std::vector<Case> cases{
      {"no edits", [](ZYLSettingsRoot&) {}, false},
      {"an edit", [&](ZYLSettingsRoot& root) { setFps(root, 30); }, true},
      {"changed and back", [&](ZYLSettingsRoot& root) { setFps(root, 30);
         setFps(root, 60); }, false},
      {"applied", [&](ZYLSettingsRoot& root) {
         setFps(root, 30);
         applyFromHome(root);
       }, false},
      {"applied, then back to before",
       [&](ZYLSettingsRoot& root) {
         // Applying 30 makes it the new reference, so going back to 60 is an edit again, although
         // 60 is what the presentation still carries.
         setFps(root, 30);
         applyFromHome(root);
         setFps(root, 60);
       }, true},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(sample.name);
    // Clears the counts of the previous round; the closures refer to this same object and go on
    // writing into it.
    owner = {};
    auto root = open(phoneOwner(owner, published()));
    sample.act(*root);
    // Read before close(), as this answer must already be right when the sheet is dragged away. It
    // has to agree with what close() then does: dismiss, or raise the warning and stay.
    EXPECT_EQ(root->interactiveDismissAllowed(), !sample.asks);
    root->close();
    EXPECT_EQ(owner.dismissals, sample.asks ? 0 : 1);
    EXPECT_EQ(root->showDiscardWarning(), sample.asks);
    EXPECT_EQ(root->alert().has_value(), sample.asks);
  }
}

TEST_F(SettingsRoot, KeepEditingKeepsTheEditAndDiscardClosesWithoutApplying) {
  for (const bool indonesian : {false, true}) {
    SCOPED_TRACE(indonesian ? "Indonesian" : "English");
    language(indonesian);
    owner = {};
    auto root = open(phoneOwner(owner, published()));
    fieldBinding(root->draftBinding(), &Draft::hdr).set(true);
    root->close();
    const auto alert = root->alert();
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->title, indonesian ? "Buang perubahan yang belum disimpan?" : "Discard unsaved changes?");
    EXPECT_EQ(alert->message,
              indonesian ? "Perubahan streaming belum diterapkan." : "Your streaming changes have not been applied.");
    ASSERT_EQ(alert->buttons.size(), 2u);
    EXPECT_EQ(alert->buttons[0].title, indonesian ? "Lanjutkan mengedit" : "Keep editing");
    EXPECT_EQ(alert->buttons[0].role, AlertRole::cancel);
    EXPECT_EQ(alert->buttons[1].title, indonesian ? "Buang dan tutup" : "Discard and close");
    EXPECT_EQ(alert->buttons[1].role, AlertRole::destructive);

    // Keep editing only lowers the warning. The edit stays in the draft and the sheet stays open.
    alert->buttons[0].action();
    EXPECT_FALSE(root->showDiscardWarning());
    EXPECT_TRUE(root->draft().hdr);
    EXPECT_EQ(owner.dismissals, 0);

    // The edit is still unapplied, so closing raises the same warning a second time.
    root->close();
    press(*root, indonesian ? "Buang dan tutup" : "Discard and close");
    EXPECT_EQ(owner.dismissals, 1);
    // Discarding closes the sheet without handing anything to the owner.
    EXPECT_TRUE(owner.applied.empty());
    // The sheet is gone; the next opening starts from what is published.
    root = open(phoneOwner(owner, published()));
    // A new root copies the published settings, where hdr is false; the draft of the closed root
    // is gone with it.
    EXPECT_FALSE(root->draft().hdr);
    EXPECT_FALSE(root->hasUnappliedChanges());
  }
}

TEST_F(SettingsRoot, ARefusedApplyStillCountsAsApplied) {
  // The owner ignores what it is given; the sheet keeps it as applied.
  auto inputs = televisionOwner(owner, published());
  // Replaces the recording closure, so the settings go nowhere and no new presentation follows.
  inputs.applyStreamingSettings = [](const Draft&) {};
  auto root = open(std::move(inputs));
  fieldBinding(root->draftBinding(), &Draft::showLatency).set(true);
  applyFromHome(*root);
  // The root does not wait for the owner to accept. The applied copy moves with the call while the
  // presentation keeps the defaults, and closing therefore asks nothing.
  EXPECT_TRUE(root->applied().showLatency);
  EXPECT_EQ(root->presentation().streamingSettings, Draft());
  root->close();
  EXPECT_EQ(owner.dismissals, 1);
}

TEST_F(SettingsRoot, TheHomeReopenedOffersTheLeftEditsAndDiscardsToTheLastApplied) {
  auto root = open(phoneOwner(owner, published()));
  auto home = root->makeHome();
  // The home's draft binding leads to the root's draft, so this edit outlives the home.
  fieldBinding(home->inputs().draft, &Draft::framesPerSecond).set(30);
  home->applyChanges();
  ASSERT_EQ(owner.applied.size(), 1u);
  EXPECT_EQ(owner.applied[0].framesPerSecond, 30);
  fieldBinding(home->inputs().draft, &Draft::stretchVideo).set(true);
  home.reset();  // back to the root with the edit unapplied

  home = root->makeHome();
  // The new home takes its applied copy from the root, where 30 was applied. The presentation
  // still says 60 and would be the wrong reference.
  EXPECT_EQ(home->applied().framesPerSecond, 30);
  EXPECT_TRUE(home->hasChanges());
  EXPECT_TRUE(home->canApply());
  root->close();
  EXPECT_TRUE(root->showDiscardWarning());
  EXPECT_EQ(owner.dismissals, 0);
  // Lowers the root's warning without choosing a button, which leaves the stretchVideo edit in
  // place for the home to discard.
  root->dismissAlert();

  home->askDiscard();
  const auto discard = home->alert();
  ASSERT_TRUE(discard.has_value());
  discard->buttons[1].action();
  // Discard goes back to the 30 fps applied last, not to the published defaults. Draft and applied
  // copy agree again, so the close below dismisses at once.
  EXPECT_EQ(root->draft(), owner.applied[0]);
  root->close();
  EXPECT_EQ(owner.dismissals, 1);
}

TEST_F(SettingsRoot, TheHomeGetsThePresentationAndTheOwnersClosures) {
  auto phone = open(phoneOwner(owner, published()));
  // The lists and the camera status come from the root's current presentation, the closures from
  // the inputs it was opened with.
  auto inputs = phone->homeInputs();
  EXPECT_EQ(inputs.capabilities, phone->presentation().capabilities);
  EXPECT_EQ(inputs.controllers, phone->presentation().controllers);
  EXPECT_EQ(inputs.cameraStatus, phone->presentation().cameraStatus);
  EXPECT_EQ(inputs.cameraTrustedDevices, phone->presentation().cameraTrustedDevices);
  const ZYLTrustedDevicePresentation laptop{"laptop", "Travel laptop", "last week"};
  inputs.recheckCodecs();
  inputs.stopCameraSharing();
  inputs.revokeCameraDevice(laptop);
  EXPECT_EQ(owner.rechecks, 1);
  EXPECT_EQ(owner.cameraStops, 1);
  EXPECT_EQ(owner.cameraRevoked, (std::vector<std::string>{"laptop"}));
  // The presentation the owner published since reaches the next home.
  auto next = phone->presentation();
  next.cameraStatus = "Streaming";
  // homeInputs is put together on each call, so the next call sees the status published here.
  phone->apply(next);
  EXPECT_EQ(phone->homeInputs().cameraStatus, "Streaming");

  // The television leaves the camera closures at their defaults: they do nothing.
  Owner tv;
  auto television = open(televisionOwner(tv, published()));
  const auto tvInputs = television->homeInputs();
  // The defaults are callable functions that do nothing, not empty ones, so the home can call them
  // without a check.
  ASSERT_TRUE(tvInputs.stopCameraSharing);
  ASSERT_TRUE(tvInputs.revokeCameraDevice);
  tvInputs.stopCameraSharing();
  tvInputs.revokeCameraDevice(laptop);
  EXPECT_EQ(tv.cameraStops, 0);
  EXPECT_TRUE(tv.cameraRevoked.empty());
  // The television has its own Owner, so its calls must leave the phone's single stop as it was.
  EXPECT_EQ(owner.cameraStops, 1);

  // Its trusted devices screen gets the rows, its revoke, no auto-join.
  const auto trusted = television->trustedDevicesInputs();
  EXPECT_EQ(trusted.devices, television->presentation().trustedDevices);
  // Unlike the camera closures, auto-join stays empty when the owner does not give it, so its
  // presence can be tested before a call.
  EXPECT_FALSE(trusted.setAutoJoin);
  EXPECT_TRUE(trusted.includesInternet);
  trusted.revoke(laptop);
  EXPECT_EQ(tv.revoked, (std::vector<std::string>{"laptop"}));
  // The phone's revoke is the default, doing nothing.
  phone->trustedDevicesInputs().revoke(laptop);
  EXPECT_TRUE(owner.revoked.empty());
}

TEST_F(SettingsRoot, APlayerConnectionHoldingFalseGivesThePlayerLayout) {
  for (const bool indonesian : {false, true}) {
    SCOPED_TRACE(indonesian ? "Indonesian" : "English");
    language(indonesian);
    auto root = open(phoneOwner(owner, published()));
    // Confirms that the connection exists and holds false, so the layout below can only follow
    // from its presence.
    ASSERT_FALSE(root->inputs().playerConnection->get());
    EXPECT_TRUE(root->playerLayout());
    const auto page = root->page(rowsOf(root->presentation()));
    EXPECT_EQ(page.title, indonesian ? "Pengaturan Player" : "Player Settings");
    // The streaming row alone in an untitled section, followed by the general section that rowsOf
    // passed in.
    ASSERT_EQ(page.blocks.size(), 2u);
    const auto& streaming = std::get<Section>(page.blocks[0]);
    EXPECT_EQ(streaming.title, std::nullopt);
    EXPECT_EQ(test::itemIds(streaming), (std::vector<std::string>{"streaming"}));
    const auto* row = findItem<NavigationRow>(page, "streaming");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title, indonesian ? "Pengaturan streaming" : "Streaming settings");
    EXPECT_EQ(row->note,
              indonesian ? "Video, audio, input, tampilan, dan kamera" : "Video, audio, input, display, and camera");
    EXPECT_EQ(row->symbol, "display");
    EXPECT_EQ(std::get<Section>(page.blocks[1]).title, indonesian ? "Umum" : "General");
  }
}

TEST_F(SettingsRoot, TheFullLayoutHasThreeUntitledSectionsAndCountsTrustedDevices) {
  auto root = open(televisionOwner(owner, published()));
  EXPECT_FALSE(root->playerLayout());
  auto page = root->page(rowsOf(root->presentation()));
  EXPECT_EQ(page.title, "Settings");
  ASSERT_EQ(page.blocks.size(), 3u);
  // Rows and dividers in order, with "-" for a divider. Each inner list is one block of the page.
  const std::vector<std::vector<std::string>> ids{
      {"this-device", "-", "trusted"}, {"streaming", "-", "language", "-", "diagnostics"}, {"help", "-", "about"}};
  for (std::size_t index = 0; index < ids.size(); ++index) {
    const auto& section = std::get<Section>(page.blocks[index]);
    EXPECT_EQ(section.title, std::nullopt) << index;
    EXPECT_EQ(test::itemIds(section), ids[index]) << index;
  }
  const auto* trusted = findItem<NavigationRow>(page, "trusted");
  ASSERT_NE(trusted, nullptr);
  EXPECT_EQ(trusted->title, "Trusted devices");
  // The number of trusted devices is shown as plain text in the note.
  EXPECT_EQ(trusted->note, std::to_string(root->presentation().trustedDevices.size()));
  EXPECT_EQ(trusted->symbol, "checkmark.shield");

  language(true);
  // A fixture without trusted devices. The row stays and its note reads "0" instead of
  // disappearing.
  auto none = open(televisionOwner(owner, test::PresentationFixture()));
  ASSERT_TRUE(none->presentation().trustedDevices.empty());
  page = none->page(rowsOf(none->presentation()));
  EXPECT_EQ(page.title, "Pengaturan");
  EXPECT_EQ(findItem<NavigationRow>(page, "trusted")->note, "0");
  EXPECT_EQ(findItem<NavigationRow>(page, "trusted")->title, "Perangkat tepercaya");
}

}  // namespace
}  // namespace zyl::ui
