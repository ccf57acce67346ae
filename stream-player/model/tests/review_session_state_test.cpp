/*
 * Replays short lists of operations on an empty ReviewSessionState and compares the resulting
 * sessions and foreground with expected values. Small factories wrap each operation in a Step, so
 * a table row can list operations without running them; the loop below the table then applies them
 * in order. Separate tests look at a freshly opened session and at the mapping between enumerators
 * and raw strings.
 */
#include <gtest/gtest.h>

#include "stream-player/model/review_session_state.hpp"

namespace zyl::player {
namespace {

using Step = std::function<void(ReviewSessionState&)>;

Step open(std::string id, bool input = true) {
  // Captures by value, because the step runs in the table loop after this call's arguments are
  // gone.
  return [=](ReviewSessionState& state) { state.open(id, input); };
}
Step activate(std::string id) {
  return [=](ReviewSessionState& state) { state.activate(id); };
}
Step focus(std::string id) {
  return [=](ReviewSessionState& state) { state.focus(id); };
}
Step update(std::string id, std::function<void(ReviewSession&)> change) {
  return [=](ReviewSessionState& state) { state.update(id, change); };
}
Step capture(std::string id) {
  // Only asks for capture; whether the flag survives depends on pause, gate, grant and foreground,
  // which the rows below vary.
  return update(id, [](ReviewSession& session) { session.inputCaptured = true; });
}

ReviewSession session(bool paused, bool granted, bool captured) {
  ReviewSession value;
  value.paused = paused;
  value.inputGranted = granted;
  value.inputCaptured = captured;
  return value;
}

struct Case {
  std::string name;
  std::vector<Step> steps;
  std::map<std::string, ReviewSession> sessions;
  std::optional<std::string> foreground;
};

TEST(ReviewSessionState, OperationSequences) {
  ReviewSession permission = session(false, true, false);
  // The step sets inputCaptured under this gate, yet the expected value has it false: the gate has
  // to drop the capture.
  permission.gate = SessionGate::permission;
  // Session a is paused because b was opened after it; its source and compact must survive the
  // second open of b.
  ReviewSession kept = session(true, true, false);
  kept.source = "Layar kedua";
  kept.compact = true;
  // First row traced: a is opened with input and captured; opening b without input then leaves a
  // paused, still granted and no longer captured, and makes b the foreground with no grant. In the
  // row on capture outside the foreground, a may be unpaused while b stays in front, but its
  // capture is dropped.
  const std::vector<Case> cases = {
      {"open new pauses the foreground", {open("a"), capture("a"), open("b", false)},
       {{"a", session(true, true, false)}, {"b", session(false, false, false)}}, "b"},
      {"open existing only activates", {open("a"), open("b"), update("a", [](auto& s) { s.source = "Layar kedua"; s.compact = true; }), open("b")},
       {{"a", kept}, {"b", session(false, true, false)}}, "b"},
      {"activate the foreground releases and resumes", {open("a"), capture("a"), update("a", [](auto& s) { s.paused = true; }), activate("a")},
       {{"a", session(false, true, false)}}, "a"},
      {"activate leaves the others alone", {open("a"), open("b"), open("c"), capture("c"), activate("c")},
       {{"a", session(true, true, false)}, {"b", session(true, true, false)}, {"c", session(false, true, false)}}, "c"},
      {"focus of a paused session", {open("a"), open("b"), capture("b"), focus("a")},
       {{"a", session(true, true, false)}, {"b", session(false, true, false)}}, "a"},
      {"capture while foreground, running and granted", {open("a"), capture("a")},
       {{"a", session(false, true, true)}}, "a"},
      {"capture under a gate", {open("a"), update("a", [](auto& s) { s.gate = SessionGate::permission; s.inputCaptured = true; })},
       {{"a", permission}}, "a"},
      {"capture while paused", {open("a"), update("a", [](auto& s) { s.paused = true; s.inputCaptured = true; })},
       {{"a", session(true, true, false)}}, "a"},
      {"capture when not the foreground", {open("a"), open("b"), update("a", [](auto& s) { s.paused = false; s.inputCaptured = true; })},
       {{"a", session(false, true, false)}, {"b", session(false, true, false)}}, "b"},
      {"capture without granted input", {open("a", false), capture("a")},
       {{"a", session(false, false, false)}}, "a"},
      {"unknown ids change nothing", {open("a"), capture("a"), activate("x"), focus("x"), capture("x")},
       {{"a", session(false, true, true)}}, "a"},
      {"unknown ids before any session", {activate("x"), focus("x"), capture("x")}, {}, std::nullopt},
  };
  for (const Case& item : cases) {
    ReviewSessionState state;
    for (const Step& step : item.steps) step(state);
    // Comparing the whole map also catches a session that is missing or was added by an unknown
    // id.
    EXPECT_EQ(state.sessions, item.sessions) << item.name;
    EXPECT_EQ(state.foreground, item.foreground) << item.name;
  }
}

TEST(ReviewSessionState, NewSessionValues) {
  ReviewSessionState state;
  state.open("a", false);
  const ReviewSession& opened = state.sessions.at("a");
  EXPECT_EQ(opened.gate, SessionGate::normal);
  EXPECT_EQ(opened.grantedExtras, 0);
  EXPECT_EQ(opened.source, "Layar utama");
  EXPECT_FALSE(opened.toolbarBottom);
}

TEST(SessionEnumerations, RawValuesAndCases) {
  // Raw values are the display strings, not the enumerator names, so "revoked" finds nothing.
  EXPECT_EQ(fromRaw<SessionGate>("Akses dicabut"), SessionGate::revoked);
  EXPECT_EQ(fromRaw<SessionGate>("revoked"), std::nullopt);
  EXPECT_EQ(rawValue(SessionGate::unknown), "Hasil aksi belum diketahui");
  EXPECT_EQ(allCases<SessionGate>().front(), SessionGate::normal);
  EXPECT_EQ(allCases<SessionGate>().back(), SessionGate::unknown);
  EXPECT_EQ(allCases<PlayerTool>(),
            (std::array{PlayerTool::devices, PlayerTool::diagnostics, PlayerTool::permissions}));
  EXPECT_EQ(fromRaw<PlayerTool>("Izin sesi"), PlayerTool::permissions);
  EXPECT_EQ(allCases<SettingsCategory>().size(), 7u);
  EXPECT_EQ(fromRaw<SettingsCategory>("Video & audio"), SettingsCategory::video);
  EXPECT_EQ(rawValue(SettingsCategory::diagnostics), "Diagnostik & tentang");
  // The round trip would fail if two origins shared a raw string.
  for (const auto origin : allCases<ComputerOrigin>()) EXPECT_EQ(fromRaw<ComputerOrigin>(rawValue(origin)), origin);
  EXPECT_EQ(fromRaw<ComputerOrigin>("discovered"), std::nullopt);
}

}  // namespace
}  // namespace zyl::player
