/*
 * Checks the texts and actions the dashboards derive from a presentation, in English and
 * Indonesian. Tables of flags are written into a fixture record, and hostStatus() and
 * hostActions() must answer with the expected state, label, icon, availability and kind. The
 * remaining tests cover when the action row responds and the fixed player texts. The language is
 * stored first, because each call returns its text in the language of that moment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/dashboards/rules/dashboard_texts.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"

namespace zyl::ui {
namespace {

using platform::Json;

// GoogleTest builds a new fixture object for each test, so every test starts with its own language
// store and has to choose a language itself if it compares texts.
class DashboardTexts : public ::testing::Test {
 protected:
  void language(bool indonesian) { language_.store(Json(indonesian ? "indonesian" : "english")); }
  test::ClientLanguage language_;
};

TEST_F(DashboardTexts, HostStatusTakesTheFirstRowThatHolds) {
  // Rows run from the strongest condition to the weakest, and several also set weaker flags so
  // that a wrong order would show. With all four flags true the label is STOPPING; dropping
  // `streaming` alone turns it into CONNECTING; without `starting`, streaming wins over searching,
  // and searching wins over the broadcast capability.
  const struct {
    bool starting, streaming, searching, broadcast;
    ZYLReceiverState state;
    const char* english;
    const char* indonesian;
  } cases[] = {
      {true, true, true, true, ZYLReceiverState::starting, "STOPPING\u2026", "MENGHENTIKAN\u2026"},
      {true, false, true, true, ZYLReceiverState::starting, "CONNECTING\u2026", "MENGHUBUNGKAN\u2026"},
      {false, true, true, false, ZYLReceiverState::ready, "STREAMING", "STREAMING"},
      {false, false, true, true, ZYLReceiverState::starting, "SEARCHING FOR DEVICES\u2026", "MENCARI PERANGKAT\u2026"},
      {false, false, false, true, ZYLReceiverState::ready, "AVAILABLE TO TV", "TERSEDIA UNTUK TV"},
      {false, false, false, false, ZYLReceiverState::ready, "READY TO SHARE", "SIAP MEMBAGIKAN"},
  };
  for (const auto& entry : cases) {
    // A fresh record for each row keeps the flags of one row from reaching the next.
    auto presentation = test::PresentationFixture().record();
    presentation.hostStarting = entry.starting;
    presentation.streaming = entry.streaming;
    presentation.searching = entry.searching;
    presentation.capabilities.supportsScreenBroadcast = entry.broadcast;
    for (const bool indonesian : {false, true}) {
      language(indonesian);
      const auto status = hostStatus(presentation);
      SCOPED_TRACE(entry.english);
      EXPECT_EQ(status.state, entry.state);
      EXPECT_EQ(status.label, indonesian ? entry.indonesian : entry.english);
      // The single ellipsis character, never three full stops.
      EXPECT_EQ(status.label.find("..."), std::string::npos);
    }
  }
}

// Walks all 16 combinations. While streaming, both actions stay enabled whatever the other three
// flags say. Otherwise each needs its own capability and no start in progress, so broadcast
// without import leaves "Share screen" enabled and "Play video" disabled.
TEST_F(DashboardTexts, HostActionsOverStreamingStartingAndBothCapabilities) {
  for (const bool streaming : {false, true}) {
    for (const bool starting : {false, true}) {
      for (const bool broadcast : {false, true}) {
        for (const bool import : {false, true}) {
          auto presentation = test::PresentationFixture().record();
          presentation.streaming = streaming;
          presentation.hostStarting = starting;
          presentation.capabilities.supportsScreenBroadcast = broadcast;
          presentation.capabilities.supportsVideoImport = import;
          const auto actions = hostActions(presentation);
          SCOPED_TRACE(::testing::Message() << streaming << starting << broadcast << import);
          if (streaming) {
            EXPECT_EQ(actions[0],
                      (ZYLHostAction{"Session", "waveform.path.ecg", true, ZYLHostActionKind::viewSession}));
            EXPECT_EQ(actions[1], (ZYLHostAction{"Stop", "stop.fill", true, ZYLHostActionKind::stop}));
          } else {
            EXPECT_EQ(actions[0], (ZYLHostAction{"Share screen", "rectangle.on.rectangle", broadcast && !starting,
                                                 ZYLHostActionKind::shareScreen}));
            EXPECT_EQ(actions[1],
                      (ZYLHostAction{"Play video", "play.fill", import && !starting, ZYLHostActionKind::playVideo}));
          }
        }
      }
    }
  }
}

TEST_F(DashboardTexts, ActionTitlesAndRowResponseFollowLanguageAndSelection) {
  auto presentation = test::PresentationFixture().record();
  language(true);
  presentation.streaming = true;
  EXPECT_EQ(hostActions(presentation)[0].title, "Sesi");
  EXPECT_EQ(hostActions(presentation)[1].title, "Hentikan");
  presentation.streaming = false;
  EXPECT_EQ(hostActions(presentation)[0].title, "Bagikan layar");
  EXPECT_EQ(hostActions(presentation)[1].title, "Putar video");
  // Whether the row responds is a separate question from whether each action is enabled: here it
  // changes with the presence of a selection while the rest of the presentation stays the same.
  presentation.selectedDeviceID.reset();
  EXPECT_FALSE(hostActionsRespond(presentation));
  presentation.selectedDeviceID = "";  // any selection, even an empty id
  EXPECT_TRUE(hostActionsRespond(presentation));
}

TEST_F(DashboardTexts, PlayerMessagesAndLabelsInBothLanguages) {
  language(false);
  // Compared as a whole list, so the order of the messages counts as well as their wording.
  EXPECT_EQ(playerPromotionMessages(),
            (std::vector<std::string>{"Work, play, and control your PC on the same network.",
                                      "Play your PC Steam library directly on this device.",
                                      "Use touch, a keyboard, mouse, or a Linux-compatible game controller."}));
  EXPECT_EQ(dashboardCodeLabel(), "DEVICE CODE");
  EXPECT_EQ(streamingSessionTitle(), "Streaming session");
  // Storing another language is enough: the same calls then answer in Indonesian, with nothing to
  // rebuild.
  language(true);
  EXPECT_EQ(
      playerPromotionMessages(),
      (std::vector<std::string>{"Kerja, bermain, dan kendalikan PC dari jaringan yang sama.",
                                "Mainkan koleksi game Steam dari PC langsung melalui perangkat ini.",
                                "Gunakan sentuhan, keyboard, mouse, atau gamepad yang kompatibel dengan Linux."}));
  EXPECT_EQ(dashboardCodeLabel(), "KODE PERANGKAT");
  EXPECT_EQ(streamingSessionTitle(), "Sesi streaming");
  EXPECT_EQ(screenSharingRequirement(), "Berbagi seluruh layar tidak tersedia di perangkat ini.");
}

}  // namespace
}  // namespace zyl::ui
