/*
 * Decides how a request to quit is answered and what follows it, as functions that keep no state
 * between calls. quitGate gives the immediate reply and the next step; the merge and id helpers
 * build the list of activities to stop and find those that appeared since a snapshot. After the
 * coordinator has answered, quitRunEnd picks the ending, and unknownActivities with the detail
 * texts supplies what a report shows. Activities are matched by id throughout, never by title.
 */
#include "stream-player/shell/rules/quit_gate.hpp"

#include <algorithm>

namespace zyl::player {

namespace {

// Titles "A" and "B" give the lead, an empty line, then A and B on lines of their own, with no
// line feed at the end.
std::string titled(std::string_view lead, const std::vector<QuitActivity>& activities) {
  std::string text(lead);
  text += "\n\n";
  for (std::size_t i = 0; i < activities.size(); ++i) {
    if (i > 0) text += "\n";
    text += activities[i].title;
  }
  return text;
}

}  // namespace

bool carriesQuitReason(QuitSource source) { return source != QuitSource::application; }

bool waitsForPerson(QuitSource source) { return source != QuitSource::shutdown; }

GateDecision quitGate(QuitSource source, const GateState& state) {
  GateDecision decision;
  // 1. On every call, before anything else.
  decision.installationAllowed = !carriesQuitReason(source);
  // 2–3.
  if (state.mayTerminate) {
    decision.reply = TerminateReply::now;
    // Permission already granted wins over every other state, including a quit in progress and an
    // unapplied draft.
    return decision;
  }
  // The defaults, cancel and no step, are the answer here, so a repeated request does not start a
  // second run.
  if (state.quitting) return decision;
  // Nobody to ask: drafts stay unapplied, the stops start at once.
  if (!waitsForPerson(source)) {
    // The reply stays cancel although the stops begin: termination has to be requested again once
    // mayTerminate is set.
    decision.step = GateStep::stopAll;
    return decision;
  }
  // 4–5.
  decision.onSettings = state.settingsVisible;
  if (state.hasDraft) {
    // With a sheet already on the chosen window nothing is asked and the step stays none; the
    // review is not reached while a draft exists.
    if (!state.sheetOnChosenWindow) decision.step = GateStep::askDrafts;
    return decision;
  }
  // 6.
  decision.step = GateStep::review;
  return decision;
}

std::string hostActivityID(const std::string& id) { return std::string(kHostActivityPrefix) + id; }

std::string hostActivityTitle(const std::string& title) { return "Host \u2192 " + title; }

std::vector<QuitActivity> mergeQuitActivities(const std::vector<QuitActivity>& unresolved,
                                              const std::vector<QuitActivity>& current) {
  std::map<std::string, QuitActivity> merged;
  for (const auto& activity : unresolved) merged.insert_or_assign(activity.id, activity);
  // The current list goes in second, so its entry replaces an unresolved one with the same id, and
  // a duplicate id within a list keeps its last entry.
  for (const auto& activity : current) merged.insert_or_assign(activity.id, activity);
  std::vector<QuitActivity> sorted;
  // The map yields ids in text order, so "host:10" comes before "host:2".
  for (auto& [id, activity] : merged) sorted.push_back(std::move(activity));
  return sorted;
}

std::vector<std::string> activityIDs(const std::vector<QuitActivity>& activities) {
  std::vector<std::string> ids;
  for (const auto& activity : activities) ids.push_back(activity.id);
  return ids;
}

std::set<std::string> newActivityIDs(const std::vector<QuitActivity>& current,
                                     const std::vector<QuitActivity>& snapshot) {
  std::set<std::string> fresh;
  const auto known = activityIDs(snapshot);
  for (const auto& activity : current) {
    if (std::find(known.begin(), known.end(), activity.id) == known.end()) fresh.insert(activity.id);
  }
  return fresh;
}

// New activities are tested first, so they lead back to the review even when some outcome is
// unknown and even when nobody is there to ask.
QuitRunEnd quitRunEnd(bool newActivities, const QuitCoordinator::Results& outcomes, bool person) {
  if (newActivities) return QuitRunEnd::reviewAgain;
  const bool unknown = std::any_of(outcomes.begin(), outcomes.end(), [](const auto& entry) {
    return entry.second == QuitCoordinator::Outcome::unknown;
  });
  // A shutdown terminates anyway, so the system's own deadline is met.
  return unknown && person ? QuitRunEnd::report : QuitRunEnd::finish;
}

std::vector<QuitActivity> unknownActivities(const std::vector<QuitActivity>& snapshot,
                                            const QuitCoordinator::Results& outcomes) {
  std::vector<QuitActivity> unknown;
  for (const auto& activity : snapshot) {
    const auto found = outcomes.find(activity.id);
    // An activity the coordinator gave no outcome for is listed as unknown too.
    if (found == outcomes.end() || found->second == QuitCoordinator::Outcome::unknown) unknown.push_back(activity);
  }
  return unknown;
}

std::string quitReviewDetail(const std::vector<QuitActivity>& activities) {
  return titled("Aktivitas berikut akan diakhiri. Menghubungkan kembali memerlukan permintaan baru.", activities);
}

std::string unknownDetail(const std::vector<QuitActivity>& activities) {
  return titled("Sebagian aktivitas belum terkonfirmasi berhenti. Periksa target sebelum mengulang tindakan.",
                activities);
}

std::string_view quitProgressStatus(std::optional<QuitCoordinator::Outcome> outcome) {
  // No outcome yet means the row is still waiting, which differs from an outcome that came back
  // unknown.
  if (!outcome) return "Menunggu";
  return *outcome == QuitCoordinator::Outcome::complete ? "Selesai" : "Status belum diketahui";
}

// Three activities give 170 + 34 * 3 = 272 in height; none gives 170.
SheetSize quitProgressSize(std::size_t activities) { return {600, 170 + 34 * static_cast<int>(activities)}; }

}  // namespace zyl::player
