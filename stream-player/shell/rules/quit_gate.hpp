#pragma once
// The quit gate's decisions without a toolkit: where a request to terminate
// comes from and what that allows, the gate's answer and next step, the
// list of activities a quit must stop, what follows a quit run, and the
// texts and sizes of the review, the progress sheet and the report.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stream-player/quit/quit_activity.hpp"
#include "stream-player/quit/quit_coordinator.hpp"

namespace zyl::player {

// The application's own actions (menus, tray, toolbar, Ctrl+Q, the update
// install button) carry no quit reason. A session manager's logout that
// may be cancelled carries one and still asks the person; a system
// shutdown (logind) or a termination signal carries one and nobody is
// there to ask.
enum class QuitSource { application, sessionManager, shutdown };
bool carriesQuitReason(QuitSource source);
bool waitsForPerson(QuitSource source);

// The platform's termination replies.
enum class TerminateReply { cancel = 0, now = 1 };

struct GateState {
  bool mayTerminate = false;
  bool quitting = false;
  bool settingsVisible = false;
  bool hasDraft = false;
  bool sheetOnChosenWindow = false;  // the settings window when visible, else the main one
};
enum class GateStep {
  none,       // answered, nothing follows
  askDrafts,  // the apply alert, then the review
  review,     // the review (through a weak reference)
  stopAll,    // straight to stopping: nobody to ask
};
struct GateDecision {
  TerminateReply reply = TerminateReply::cancel;
  GateStep step = GateStep::none;
  bool onSettings = false;  // the sheet's window
  bool installationAllowed = true;
  friend bool operator==(const GateDecision&, const GateDecision&) = default;
};
// The gate's steps 1–6 in order; installation is decided on every call.
GateDecision quitGate(QuitSource source, const GateState& state);

// The host's activity in the quit list: "host:<id>", "Host → <title>".
inline constexpr std::string_view kHostActivityPrefix = "host:";
std::string hostActivityID(const std::string& id);
std::string hostActivityTitle(const std::string& title);
// The coordinator's unresolved activities, replaced by current ones of the
// same id, sorted by id.
std::vector<QuitActivity> mergeQuitActivities(const std::vector<QuitActivity>& unresolved,
                                              const std::vector<QuitActivity>& current);
std::vector<std::string> activityIDs(const std::vector<QuitActivity>& activities);
// Ids of `current` missing from `snapshot`.
std::set<std::string> newActivityIDs(const std::vector<QuitActivity>& current,
                                     const std::vector<QuitActivity>& snapshot);

// After the coordinator answered.
enum class QuitRunEnd {
  reviewAgain,  // new activities appeared: cancel the quit and review again
  finish,       // terminate
  report,       // ask about the unknown ones
};
QuitRunEnd quitRunEnd(bool newActivities, const QuitCoordinator::Results& outcomes, bool waitsForPerson);
// The snapshot's activities whose outcome is unknown, in snapshot order.
std::vector<QuitActivity> unknownActivities(const std::vector<QuitActivity>& snapshot,
                                            const QuitCoordinator::Results& outcomes);

// Texts.
inline constexpr std::string_view kQuitReviewMessage = "Keluar dari ZYL Stream?";
inline constexpr std::string_view kQuitReviewCancel = "Batal";
inline constexpr std::string_view kQuitReviewStop = "Stop semua & keluar";
inline constexpr std::string_view kUnknownMessage = "Status belum diketahui";
inline constexpr std::string_view kUnknownQuit = "Keluar dari ZYL Stream";
inline constexpr std::string_view kQuitProgressTitle = "Menghentikan aktivitas…";
// The informative texts: the lead line, two line feeds, the titles.
std::string quitReviewDetail(const std::vector<QuitActivity>& activities);
std::string unknownDetail(const std::vector<QuitActivity>& activities);
// A progress row's state: "Selesai", "Status belum diketahui", "Menunggu".
std::string_view quitProgressStatus(std::optional<QuitCoordinator::Outcome> outcome);
struct SheetSize {
  int width;
  int height;
  friend bool operator==(const SheetSize&, const SheetSize&) = default;
};
// 600 × (170 + 34 per listed activity).
SheetSize quitProgressSize(std::size_t activities);

}  // namespace zyl::player
