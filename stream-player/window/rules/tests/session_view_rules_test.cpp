// The session window's rules: the state table in and out of review, the
// pause card over every gate, when the input surface lies over the video,
// the toolbar's rows by width, and the switch menu over a real workspace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/rules/session_presentation.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

// Looks the text up in the language selected at the time of the call, so a test must select its
// language before it builds an expected value with this.
std::string tr(const char* text) { return host::ZYLHostRoleText::localizedCopy(text); }

// Sets only the gate, the pause and the source. The input and toolbar flags keep ReviewSession's
// defaults, so a test that depends on them sets them itself. The source name comes back in the
// review card's detail line, after the computer name.
ReviewSession sessionOf(SessionGate gate, bool paused = false) {
  ReviewSession session;
  session.gate = gate;
  session.paused = paused;
  session.source = "Layar kerja";
  return session;
}

// What one gate is expected to show while the session is not paused. Icon and status hold in and
// out of review; so do the title and detail of a held gate.
struct StateRow {
  SessionGate gate;
  const char* icon;
  const char* title;  // outside review for the running row: none
  const char* detail;
  const char* status;
};

// The texts are written out in Indonesian, not looked up, so tests that read this table rely on
// the fixture having selected that language. For each held gate the status word equals the title;
// only the running row differs. The table is built at first use and shared by both tests that loop
// over it.
const std::vector<StateRow>& stateRows() {
  static const std::vector<StateRow> rows{
      {SessionGate::normal, "monitor", "", "", "Berlangsung"},
      {SessionGate::permission, "triangle-alert", "Perlu tindakan di Host",
       "Selesaikan izin sistem di Host. Input ditahan.", "Perlu tindakan di Host"},
      {SessionGate::reconnect, "triangle-alert", "Koneksi terputus",
       "Input netral dan perangkat berhenti berbagi. Periksa koneksi sebelum melanjutkan.", "Koneksi terputus"},
      {SessionGate::source, "triangle-alert", "Sumber terlepas",
       "Sumber sebelumnya tidak tersedia. Pilih sumber lain yang diberikan Host.", "Sumber terlepas"},
      {SessionGate::identity, "triangle-alert", "Identitas Host berubah",
       "Periksa fingerprint Host sebelum meminta sesi baru. Identitas tidak diganti otomatis.",
       "Identitas Host berubah"},
      {SessionGate::revoked, "triangle-alert", "Akses dicabut",
       "Host mencabut izin sesi ini. Ajukan permintaan baru dari daftar komputer.", "Akses dicabut"},
      {SessionGate::unknown, "triangle-alert", "Hasil aksi belum diketahui",
       "Periksa keadaan Host. Aksi sebelumnya tidak dikirim ulang otomatis.", "Hasil aksi belum diketahui"},
  };
  return rows;
}

class SessionPresentationTest : public ::testing::Test {
 protected:
  // The language is chosen through a static call, not kept in the fixture, so it is set before
  // each test and no test depends on what an earlier one selected.
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }
};

// Seven gates in two modes give fourteen combinations, with the two flags after `review` held at
// true throughout.
TEST_F(SessionPresentationTest, EveryGateInAndOutOfReviewGivesItsCardAndStatusWord) {
  for (const StateRow& row : stateRows()) {
    for (const bool review : {false, true}) {
      SCOPED_TRACE(std::string(row.status) + (review ? " review" : " live"));
      const auto shown = SessionPresentation::of(sessionOf(row.gate), review, true, true, "Studio");
      const bool running = row.gate == SessionGate::normal;
      // Video needs both a normal gate and no review; either a held gate or review alone is enough
      // to bring the card.
      EXPECT_EQ(shown.content, review || !running ? SessionContent::card : SessionContent::video);
      EXPECT_EQ(shown.card.icon, row.icon);
      EXPECT_EQ(shown.card.iconColor, running ? PlayerToken::accent : PlayerToken::error);
      // Review changes the texts of the running gate only. Its detail joins the computer name
      // passed in, the session's source and the stream's figures. A held gate keeps its own title
      // and detail, so a preview still says why the session is held.
      if (running && review) {
        EXPECT_EQ(shown.card.title, "Area video simulasi");
        EXPECT_EQ(shown.card.detail, "Studio · Layar kerja · 1920 × 1080 · H.264 · Stereo");
      } else {
        EXPECT_EQ(shown.card.title, row.title);
        EXPECT_EQ(shown.card.detail, row.detail);
      }
      EXPECT_EQ(shown.status, row.status);
      EXPECT_EQ(shown.card.reviewNote, review);
      // The button depends on the gate alone, so review neither adds nor removes it.
      EXPECT_EQ(shown.card.chooseSource, row.gate == SessionGate::source);
    }
  }
}

// A pause takes over the icon, title, detail and status word, while the colour and the source
// button still come from the gate. A paused session at the reconnect gate therefore shows the
// pause icon in the error colour.
TEST_F(SessionPresentationTest, APausedSessionShowsThePauseCardOverEveryGate) {
  for (const StateRow& row : stateRows()) {
    SCOPED_TRACE(row.status);
    const auto shown = SessionPresentation::of(sessionOf(row.gate, true), false, true, true, "Studio");
    EXPECT_EQ(shown.content, SessionContent::card);
    EXPECT_EQ(shown.card.icon, "pause");
    EXPECT_EQ(shown.card.title, "Sesi dijeda");
    EXPECT_EQ(shown.card.detail, "Aplikasi di Host dapat tetap berjalan. Perangkat dan input tidak aktif.");
    EXPECT_EQ(shown.card.iconColor, row.gate == SessionGate::normal ? PlayerToken::accent : PlayerToken::error);
    EXPECT_EQ(shown.status, "Dijeda");
    EXPECT_EQ(shown.card.chooseSource, row.gate == SessionGate::source) << "'Pilih sumber' while paused too";
    EXPECT_EQ(shown.pauseTitle, "Lanjutkan");
    EXPECT_EQ(shown.pauseIcon, "play");
    // The granted flag is at its default here; the "paused" row of the input surface test checks
    // the same with input granted.
    EXPECT_FALSE(shown.captureEnabled);
  }
  EXPECT_EQ(SessionPresentation::of(sessionOf(SessionGate::source, true), false, true, true, "S").chooseSource,
            tr("Pilih sumber"));
}

// The first row meets every condition and each later row breaks one, except that "no context"
// turns the features off as well. Surface and toggle follow different rules: the toggle is off
// only when input is not granted, the session is paused or the gate is held. Review, missing
// context or missing features remove the surface but leave the toggle usable.
TEST_F(SessionPresentationTest, TheInputSurfaceLiesOverTheVideoOnlyWhileEveryConditionHolds) {
  struct Case {
    const char* name;
    bool captured, granted, paused;
    SessionGate gate;
    bool review, context, features;
    SessionContent content;
    // Expected captureView: whether the input surface lies over the video.
    bool surface;
    // Expected captureEnabled: whether the capture button can be used, which may be true with no
    // surface shown.
    bool toggle;
  };
  const Case cases[] = {
      {"all hold", true, true, false, SessionGate::normal, false, true, true, SessionContent::video, true, true},
      {"not captured", false, true, false, SessionGate::normal, false, true, true, SessionContent::video, false, true},
      {"not granted", true, false, false, SessionGate::normal, false, true, true, SessionContent::video, false, false},
      {"paused", true, true, true, SessionGate::normal, false, true, true, SessionContent::card, false, false},
      {"held", true, true, false, SessionGate::permission, false, true, true, SessionContent::card, false, false},
      {"no extensions", true, true, false, SessionGate::normal, false, true, false, SessionContent::video, false, true},
      {"no context", true, true, false, SessionGate::normal, false, false, false, SessionContent::empty, false, true},
      {"review", true, true, false, SessionGate::normal, true, true, true, SessionContent::card, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReviewSession session = sessionOf(c.gate, c.paused);
    session.inputCaptured = c.captured;
    session.inputGranted = c.granted;
    const auto shown = SessionPresentation::of(session, c.review, c.context, c.features, "Studio");
    EXPECT_EQ(shown.content, c.content);
    EXPECT_EQ(shown.captureView, c.surface);
    EXPECT_EQ(shown.captureEnabled, c.toggle);
    // Title and text follow the captured flag alone. The paused, held and review rows still read
    // as captured although no surface is shown.
    EXPECT_EQ(shown.captureTitle, c.captured ? "Lepaskan input" : "Tangkap input");
    EXPECT_EQ(shown.inputText,
              c.captured ? "Input ditangkap · Ctrl+Option+Shift+Q untuk melepas" : "Input dilepas");
  }
}

// The limit is inclusive: at 1000 the second flag is set, at 999 the third is set instead. Compact
// gives the same layout on both sides of the limit, so width stops mattering there.
TEST_F(SessionPresentationTest, TheToolbarPutsTheToolsInTheFirstRowFromAThousandPoints) {
  struct Case {
    int width;
    bool compact;
    SessionToolbarLayout layout;
  };
  const Case cases[] = {
      {1000, false, {true, true, false, 1100}},
      {999, false, {true, false, true, 1100}},
      {1600, false, {true, true, false, 1100}},
      {640, false, {true, false, true, 1100}},
      {1000, true, {false, false, false, 330}},
      {999, true, {false, false, false, 330}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.compact ? " compact" : ""));
    EXPECT_EQ(SessionToolbarLayout::of(c.width, c.compact), c.layout);
  }
  // The titles name what a press would do, not the present state: a compact toolbar offers to
  // widen the controls, and one at the bottom offers to go to the top.
  ReviewSession session;
  session.compact = true;
  session.toolbarBottom = true;
  const auto shown = SessionPresentation::of(session, false, true, true, "Studio");
  EXPECT_EQ(shown.compactTitle, "Luaskan kontrol");
  EXPECT_EQ(shown.compactIcon, "plus");
  EXPECT_EQ(shown.toolbarPlacement, "Toolbar di atas");
  EXPECT_TRUE(shown.toolbarBottom);
}

using SessionSwitchMenuTest = test::WorkspaceFixture;

// Desk and Den have sessions and Lab has none, so Lab is left out. The id "gone" has a session but
// no computer in the list, so it gives no item either. The entry for the computer list comes last,
// after the sessions.
TEST_F(SessionSwitchMenuTest, ListsOnlyComputersWithASessionWindowInListOrderWithTheirOwnStatus) {
  host::HostLocalization::select(host::HostLanguagePreference::english);
  auto workspace = make();
  const std::string desk = workspace->addComputer("Desk", "192.0.2.1");
  const std::string lab = workspace->addComputer("Lab", "192.0.2.2");
  const std::string den = workspace->addComputer("Den", "192.0.2.3");
  ReviewSessionState state;
  // Den is entered before Desk, the reverse of the workspace's list, so a menu built in the order
  // of these assignments would fail.
  state.sessions[den] = sessionOf(SessionGate::reconnect);
  state.sessions[desk] = sessionOf(SessionGate::normal, true);
  state.sessions["gone"] = sessionOf(SessionGate::normal);  // no longer in the list
  workspace->setStateForTest(state);
  // The status words are expected as they stand although English is selected, while the last entry
  // goes through the lookup.
  EXPECT_EQ(sessionSwitchItems(*workspace),
            (std::vector<SessionSwitchItem>{{"Desk · Dijeda", desk},
                                            {"Den · Koneksi terputus", den},
                                            {tr("Daftar komputer"), ""}}));
  (void)lab;
}

}  // namespace
}  // namespace zyl::player
