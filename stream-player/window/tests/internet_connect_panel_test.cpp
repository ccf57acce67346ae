// The internet stream review window over a recording review port on Qt's
// offscreen platform: its sheet, its one decline, the footer after Accept,
// and pictures of each direction in both languages.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/internet/tests/support/recording_review_port.hpp"
#include "stream-player/window/internet_connect_panel.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/streaming_request_view.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "tests/support/offscreen_application.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::player {
namespace {

using Direction = StreamingRequestDirection;
using Json = platform::Json;
using player::test::RecordingPort;
using window_test::saveScreenshot;
using window_test::showsText;
using window_test::tr;
using window_test::visibleButtons;

// Opens the review window over a port that records its calls and decisions, then presses its
// buttons or closes it and compares the record. open() fills in what each direction needs and
// hands over the current port, so a test that wants a clean record calls freshPort() before it.
// The panel shows itself and contacts the port while being opened, so expectations can follow at
// once.
const std::string kPeer = "11111111-2222-4333-8444-555555555555";
const std::string kOwn = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

class InternetConnectPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::apply(host::HostAppearancePreference::light);
    host::HostLocalization::select(host::HostLanguagePreference::english);
    PlayerStyle::registerFonts();
    // The parent is on screen before a panel opens, so the panel has a visible window to be a
    // sheet on.
    parent.resize(900, 700);
    parent.show();
    freshPort();
  }
  // A port whose player snapshot pairs this player with the peer host.
  void freshPort() {
    // Replaces the port instead of clearing it: a panel opened earlier was given the old one, and
    // its calls do not show up in the new record.
    port = std::make_shared<RecordingPort>();
    const Json pairing{{"id", "pairing"},       {"requester_id", kOwn},     {"target_id", kPeer},
                       {"revoked_at", nullptr}, {"internet_enabled", true}, {"input_devices", 3}};
    // The ids have to agree: device_id is the pairing's requester, and its target is the peer id
    // that open() puts into the opening.
    port->playerSnapshot = Json{{"device_id", kOwn}, {"pairings", Json::array({pairing})}};
  }
  void TearDown() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }

  // A player opening carries neither source nor intent, a host opening has a source, and an
  // incoming one has both. Without a parent the panel becomes a window of its own.
  std::unique_ptr<InternetConnectPanel> open(Direction direction, bool withParent = true) {
    ConnectReview::Opening opening;
    opening.peer.id = kPeer;
    opening.peer.label = "Studio";
    opening.peer.platform = "linux";
    opening.peer.fingerprint = "ab12cd34";
    opening.direction = direction;
    if (direction == Direction::host) opening.source = Json{{"name", "Display 1"}};
    if (direction == Direction::incomingHost) {
      opening.intent = Json{{"id", "intent"}, {"source", Json{{"name", "Display 1"}}}, {"input_devices", 3}};
      opening.source = Json{{"name", "Display 1"}};
      // The same id as in the intent above, so the port's incoming request is the one under
      // review.
      port->incoming = "intent";
    }
    return std::make_unique<InternetConnectPanel>(std::move(opening), port, withParent ? &parent : nullptr);
  }

  // The application comes before the first widget, the parent below.
  [[maybe_unused]] const bool offscreen = (zyl::test::OffscreenApplication::ensure(), true);
  zyl::test::ScopedEnvironment buildBundle{"ZYL_BUNDLE_ROOT", std::string(ZYL_BUILD_ROOT)};
  platform::TestMainQueue main;
  // Tests hold their panels as locals, which go before the fixture's members. Were a panel still
  // alive here, this parent would delete it as its child and the unique_ptr would delete it again.
  QWidget parent;
  std::shared_ptr<RecordingPort> port = std::make_shared<RecordingPort>();
};

TEST_F(InternetConnectPanelTest, ASheetOnItsParentOrAWindowOfItsOwn) {
  auto sheet = open(Direction::player);
  EXPECT_EQ(sheet->windowTitle().toStdString(), tr("Streaming request"));
  EXPECT_EQ(sheet->size(), QSize(640, 592));
  EXPECT_EQ(sheet->parentWidget(), &parent);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(port->calls, std::vector<std::string>{"connect " + kPeer}) << "started once shown";
  EXPECT_TRUE(showsText(*sheet, std::string(streamingRequestPeerKind(Direction::player)) + " · Internet"));
  // finish() hides the window and leaves the record at the one connect call, unlike the close box
  // in the next test, which declines.
  sheet->finish();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(port->calls.size(), 1u) << "close() decides nothing";

  auto alone = open(Direction::player, false);
  EXPECT_EQ(alone->parentWidget(), nullptr);
  EXPECT_NE(alone->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(alone->isVisible());
}

TEST_F(InternetConnectPanelTest, TheCloseBoxDeclinesOnce) {
  for (const Direction direction : {Direction::host, Direction::player, Direction::incomingHost}) {
    freshPort();
    auto panel = open(direction);
    // Drops what opening recorded, such as the player's connect call, so the copy taken below
    // holds just what closing caused.
    port->calls.clear();
    // QWidget::close() returns false when the close event is refused; the panel is hidden all the
    // same.
    EXPECT_FALSE(panel->close()) << "the system never closes the window itself";
    EXPECT_FALSE(panel->isVisible());
    const auto declined = port->calls;
    EXPECT_FALSE(declined.empty());
    // Shown again so that a second close and then the button get their chance to decline. The
    // record must stay equal to the copy, whatever calls a direction uses to decline.
    panel->show();
    panel->close();
    panel->view().dismissButton()->click();
    EXPECT_EQ(port->calls, declined) << "once, whichever way it closes";
    EXPECT_FALSE(panel->isVisible());
  }
}

TEST_F(InternetConnectPanelTest, AcceptingTurnsTheFooterIntoCancelRequest) {
  auto panel = open(Direction::incomingHost);
  EXPECT_EQ(visibleButtons(*panel), (std::vector<std::string>{tr("Decline"), tr("Accept")}));
  panel->view().primaryButton()->click();
  EXPECT_EQ(port->decisions, std::vector<bool>{true});
  EXPECT_EQ(visibleButtons(*panel), std::vector<std::string>{tr("Cancel request")});
  // Withdrawing after Accept is a second decision: false is recorded after the earlier true, which
  // stays in the list.
  panel->view().dismissButton()->click();
  EXPECT_EQ(port->decisions, (std::vector<bool>{true, false}));
  EXPECT_FALSE(panel->isVisible());
}

TEST_F(InternetConnectPanelTest, EachDirectionPicturedInBothLanguages) {
  struct Case {
    const char* name;
    Direction direction;
    std::string detail;
    const char* subtitle;
    std::vector<const char*> buttons;
  };
  // Subtitles and buttons are keys that tr() looks up in the language of the round. The detail is
  // compared as it stands, since the port supplies it as finished text.
  const std::vector<Case> cases{
      {"host-waiting", Direction::host, "", "Wants to start streaming to this device.", {"Cancel request"}},
      {"player-message", Direction::player, "Service unavailable.", "Request screen and audio from this Host.",
       {"Close"}},
      {"incoming", Direction::incomingHost, "", "Wants to start streaming to this device.", {"Decline", "Accept"}},
  };
  for (const auto language : {host::HostLanguagePreference::english, host::HostLanguagePreference::indonesian}) {
    // Chosen before open(), so the panel's texts and the expected ones come from the same
    // language.
    host::HostLocalization::select(language);
    const std::string suffix = language == host::HostLanguagePreference::english ? "en" : "id";
    for (const auto& c : cases) {
      freshPort();
      // Set before open(), as nothing afterwards tells the panel to read it again. With a message
      // the player's footer offers just "Close".
      port->detailNow = c.detail;
      auto panel = open(c.direction);
      std::vector<std::string> buttons;
      for (const char* button : c.buttons) buttons.emplace_back(tr(button));
      EXPECT_TRUE(showsText(*panel, tr("Streaming request"))) << c.name << " " << suffix;
      EXPECT_TRUE(showsText(*panel, tr(c.subtitle))) << c.name << " " << suffix;
      EXPECT_EQ(visibleButtons(*panel), buttons) << c.name << " " << suffix;
      if (!c.detail.empty()) {
        EXPECT_TRUE(showsText(*panel, c.detail)) << c.name;
      }
      // Three cases in two languages leave six pictures, such as "internet-review-incoming-en".
      saveScreenshot(*panel, std::string("internet-review-") + c.name + "-" + suffix);
    }
  }
}

}  // namespace
}  // namespace zyl::player
