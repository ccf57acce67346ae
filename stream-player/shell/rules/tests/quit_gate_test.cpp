/*
 * Pins down the decisions behind quitting: what a terminate request is answered, which activities
 * are shown, and how a run ends. A quit takes two passes: the first is answered with cancel while
 * a step such as the review runs, and a later one with mayTerminate set goes through. Between
 * them, activity lists are merged and compared by id, and the outcomes decide between finishing,
 * reporting and reviewing again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream-player/shell/rules/quit_gate.hpp"

namespace zyl::player {
namespace {

using Outcome = QuitCoordinator::Outcome;

QuitActivity activity(std::string id, std::string title = "") {
  QuitActivity made;
  made.id = std::move(id);
  made.title = std::move(title);
  return made;
}

TEST(QuitGate, EachRequestIsAnsweredInTheGatesOrder) {
  struct Case {
    const char* name;
    QuitSource source;
    GateState state;
    GateDecision expected;
  };
  using enum TerminateReply;
  using enum GateStep;
  const auto own = QuitSource::application;
  // An expectation reads: reply, next step, whether the settings window is the one used, and
  // whether the source is the application itself. Fields not named in a state stay at their
  // defaults. Even with nothing pending the first reply is cancel, and a shutdown goes straight to
  // stopAll despite a draft on visible settings.
  const std::vector<Case> cases = {
      {"nothing pending: the review", own, {}, {cancel, review, false, true}},
      {"the second pass", own, {.mayTerminate = true}, {now, none, false, true}},
      {"the second pass of a logout", QuitSource::sessionManager, {.mayTerminate = true}, {now, none, false, false}},
      {"a run under way", own, {.quitting = true}, {cancel, none, false, true}},
      {"a run under way, shutdown", QuitSource::shutdown, {.quitting = true}, {cancel, none, false, false}},
      {"a draft, settings hidden: asked on the main window", own, {.hasDraft = true}, {cancel, askDrafts, false, true}},
      {"a draft on the visible settings", own, {.settingsVisible = true, .hasDraft = true},
       {cancel, askDrafts, true, true}},
      {"a draft while its window shows a sheet", own, {.settingsVisible = true, .hasDraft = true,
       .sheetOnChosenWindow = true}, {cancel, none, true, true}},
      {"settings visible, no draft", own, {.settingsVisible = true}, {cancel, review, true, true}},
      {"a logout asks like an own quit", QuitSource::sessionManager, {.hasDraft = true},
       {cancel, askDrafts, false, false}},
      {"a shutdown skips drafts and review", QuitSource::shutdown, {.settingsVisible = true, .hasDraft = true},
       {cancel, stopAll, false, false}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(quitGate(test.source, test.state), test.expected) << test.name;
  }
}

TEST(QuitGate, CurrentActivitiesReplaceUnresolvedOnesAndSortById) {
  // The first list is the unresolved one. For player:b the current title wins, while host:Z,
  // absent from the current list, is kept.
  const auto merged = mergeQuitActivities({activity("player:b", "old"), activity("host:Z", "kept")},
                                          {activity("player:b", "new"), activity("preflight:a:0"),
                                           activity(hostActivityID("A"), hostActivityTitle("Ruang tamu"))});
  // Plain byte order: "A" sorts before "Z", and "player" before "preflight" since l precedes r.
  EXPECT_EQ(activityIDs(merged), (std::vector<std::string>{"host:A", "host:Z", "player:b", "preflight:a:0"}));
  EXPECT_EQ(merged[0].title, "Host \u2192 Ruang tamu");
  EXPECT_EQ(merged[1].title, "kept");
  EXPECT_EQ(merged[2].title, "new");
  // Only ids are compared; the earlier activities have empty titles here and still count as known.
  EXPECT_EQ(newActivityIDs(merged, {activity("host:Z"), activity("player:b")}),
            (std::set<std::string>{"host:A", "preflight:a:0"}));
  EXPECT_TRUE(newActivityIDs({activity("a")}, {activity("a"), activity("gone")}).empty()) << "ended ones are not new";
}

TEST(QuitGate, TheRunEndsInAReviewATerminationOrAReport) {
  struct Case {
    const char* name;
    bool fresh;
    QuitCoordinator::Results outcomes;
    bool person;
    QuitRunEnd expected;
  };
  // Fresh activities win over everything, even at shutdown. After that an unknown outcome leads to
  // a report only if a person is there to read it; otherwise the run finishes.
  const std::vector<Case> cases = {
      {"nothing stopped", false, {}, true, QuitRunEnd::finish},
      {"all complete", false, {{"a", Outcome::complete}}, true, QuitRunEnd::finish},
      {"one unknown", false, {{"a", Outcome::complete}, {"b", Outcome::unknown}}, true, QuitRunEnd::report},
      {"one unknown at shutdown", false, {{"b", Outcome::unknown}}, false, QuitRunEnd::finish},
      {"new activities first", true, {{"b", Outcome::unknown}}, true, QuitRunEnd::reviewAgain},
      {"new activities at shutdown", true, {}, false, QuitRunEnd::reviewAgain},
  };
  for (const auto& test : cases) EXPECT_EQ(quitRunEnd(test.fresh, test.outcomes, test.person), test.expected) << test.name;

  // The outcomes list a before b, but the result follows the activities; c is left out because it
  // completed.
  const auto unknown = unknownActivities({activity("b"), activity("a"), activity("c")},
                                         {{"a", Outcome::unknown}, {"b", Outcome::unknown}, {"c", Outcome::complete}});
  EXPECT_EQ(activityIDs(unknown), (std::vector<std::string>{"b", "a"})) << "in snapshot order";
}

TEST(QuitGate, TextsAndTheProgressSheetsSize) {
  const std::vector<QuitActivity> listed = {activity("a", "Host \u2192 Ruang tamu"), activity("b", "Player \u2192 Lab")};
  // A blank line parts the sentence from the list, which has one title per line and no newline
  // after the last.
  EXPECT_EQ(quitReviewDetail(listed),
            "Aktivitas berikut akan diakhiri. Menghubungkan kembali memerlukan permintaan baru.\n\n"
            "Host \u2192 Ruang tamu\nPlayer \u2192 Lab");
  EXPECT_EQ(unknownDetail({listed[1]}),
            "Sebagian aktivitas belum terkonfirmasi berhenti. Periksa target sebelum mengulang tindakan.\n\n"
            "Player \u2192 Lab");
  EXPECT_EQ(quitProgressStatus(Outcome::complete), "Selesai");
  EXPECT_EQ(quitProgressStatus(Outcome::unknown), "Status belum diketahui");
  // No outcome yet means waiting, which is not the same as an outcome of unknown.
  EXPECT_EQ(quitProgressStatus(std::nullopt), "Menunggu");
  EXPECT_EQ(quitProgressSize(0), (SheetSize{600, 170}));
  // Two activities add 68 to the height of the empty sheet, 170 to 238; the width stays 600.
  EXPECT_EQ(quitProgressSize(2), (SheetSize{600, 238}));
}

}  // namespace
}  // namespace zyl::player
