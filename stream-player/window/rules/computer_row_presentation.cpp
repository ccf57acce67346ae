/*
 * Works out one row of the computer list, and what pressing its main button does. of() first
 * settles whether the computer has a session or a pending request, then derives the status, tone
 * and buttons from that and the workspace. press() does not use a built row: it reads the state
 * again, so a row drawn earlier cannot make it act on an outdated state. Waiting is tested before
 * active in both the label and the press, and the two must keep that order to agree.
 */
#include "stream-player/window/rules/computer_row_presentation.hpp"

#include <algorithm>
#include <cctype>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/model/raw_cases.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"

namespace zyl::player {
namespace {

std::string lookedUp(std::string_view text) { return host::ZYLHostRoleText::localizedCopy(text); }

constexpr std::uint16_t kInputScope = 4;

// Reads `row.active` and `row.waiting`, so of() must have set both before calling this.
MainButton mainButton(const PlayerWorkspace& workspace, const PlayerComputer& computer,
                      const ComputerRowPresentation& row, const RowInternetSide& internet) {
  MainButton button;
  if (row.waiting) {
    button = {"disconnect", lookedUp("Batal"), "", true};
  } else if (row.active && workspace.session(computer.id).paused) {
    button = {"disconnect", lookedUp("Lanjutkan"), "", false};
  } else if (row.active) {
    button = {"disconnect", lookedUp("Buka sesi"), "", false};
  } else {
    button = {"connect", lookedUp("Hubungkan"), "", false};
  }
  button.help = workspace.isReview ? "Tinjau akses" : lookedUp(row.waiting ? "Batal" : "Hubungkan");
  // A pending request can be cancelled whatever the computer's state, so this button stays enabled
  // and skips the checks below.
  if (row.waiting) return button;
  if (computer.origin == ComputerOrigin::internet) {
    const bool supported = internet.client != nullptr && *internet.client->supported.current();
    // Returning here leaves the button disabled: the internet host is online but busy, the client
    // is absent or unsupported, or the sessions side is present and busy.
    if ((computer.online && busyHostState(computer.hostState)) || !supported ||
        (internet.sessionsPresent && internet.sessionsBusy)) {
      return button;
    }
  }
  // Offline, only a manually added computer can still be tried, and not in review.
  button.enabled = computer.online || (computer.origin == ComputerOrigin::manual && !workspace.isReview);
  return button;
}

CapabilityButton capabilityButton(const PlayerWorkspace& workspace, const PlayerComputer& computer,
                                  const Capability& entry, std::size_t index) {
  CapabilityButton button;
  button.icon = entry.icon;
  button.size = entry.icon == "keyboard" ? 22 : 24;
  button.available = ComputerRowPresentation::capability(workspace, computer, index);
  button.enabled = computer.origin != ComputerOrigin::internet;
  // There are three outcomes: no value is unknown, true is available, false needs setting up. The
  // empty case must come first, since the next test dereferences the optional.
  if (!button.available) {
    button.help = entry.label + " · Belum diketahui";
    button.accessible = entry.label + ", belum diketahui";
  } else if (*button.available) {
    button.help = entry.label + " · " + (workspace.isReview ? "Kemampuan contoh" : "Kemampuan Host") +
                  " · Izin sesi terpisah";
    button.accessible = entry.label + ", tersedia";
  } else {
    button.help = entry.label + " · Perlu penyiapan / belum tersedia";
    button.accessible = entry.label + ", belum tersedia";
  }
  return button;
}

}  // namespace

const std::vector<Capability>& listCapabilities() {
  // The order is fixed: capability() answers by index, 0 for the display up to 3 for the gamepad,
  // so moving an entry here would pair its label with another's answer.
  static const std::vector<Capability> list{
      {"monitor", "Layar & audio"}, {"keyboard", "Keyboard"}, {"mouse", "Mouse"}, {"gamepad-2", "Gamepad"}};
  return list;
}

bool busyHostState(std::string_view state) {
  std::string lower(state);
  // The cast to unsigned char matters because std::tolower is undefined for negative values, which
  // plain char can hold for non-ASCII bytes. "Busy" and "BUSY" both match.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "busy" || lower == "starting" || lower == "streaming" || lower == "reconnecting";
}

bool ComputerRowPresentation::isActive(const PlayerWorkspace& workspace, const std::string& id) {
  // A paused session counts as active too; having an entry is enough.
  return workspace.state.current()->sessions.contains(id);
}

bool ComputerRowPresentation::isWaiting(const PlayerWorkspace& workspace, const std::string& id) {
  // A request waits in two stages: first as a running preflight, then as a desktop context that is
  // neither active nor closing.
  if (workspace.busyPreflights().contains(id)) return true;
  const auto context = workspace.desktop->context(id);
  return context && !context->active && !context->closing;
}

std::string ComputerRowPresentation::statusOf(const PlayerWorkspace& workspace, const PlayerComputer& computer) {
  if (computer.origin == ComputerOrigin::internet) {
    if (computer.hostState == "unknown") return internetText("unknown");
    return internetText(computer.online ? "online" : "offline");
  }
  // The first match wins: a session, then the last stored result, then offline, then busy. An
  // offline computer whose result is "Waiting" therefore shows "Waiting", not "Offline"; an empty
  // result is passed over.
  if (isActive(workspace, computer.id)) {
    const ReviewSession session = workspace.session(computer.id);
    return session.paused ? "Dijeda" : std::string(rawValue(session.gate));
  }
  const auto& results = *workspace.results.current();
  if (const auto found = results.find(computer.id); found != results.end() && !found->second.empty()) {
    return found->second;
  }
  if (!computer.online) return "Offline";
  if (busyHostState(computer.hostState)) return "Host sedang digunakan";
  return "Tersedia";
}

PlayerToken ComputerRowPresentation::statusToneOf(const PlayerWorkspace& workspace, const PlayerComputer& computer) {
  // Being offline outranks everything here, so a failed result on an offline computer keeps its
  // text but is drawn in the secondary tone, not as an error.
  if (!computer.online) return PlayerToken::secondary;
  if (computer.origin == ComputerOrigin::internet || isActive(workspace, computer.id)) return PlayerToken::ok;
  // The results a request passes through or ends well with; any other is
  // what went wrong.
  static const std::array<std::string_view, 5> kUnderWay = {"Menunggu persetujuan Host", "Menghubungkan", "Waiting",
                                                            "Waiting for Host", "Sesi berakhir"};
  const auto& results = *workspace.results.current();
  const auto found = results.find(computer.id);
  if (found == results.end() || found->second.empty()) return PlayerToken::ok;
  // The match is on the exact text, so a new progress message must be added to the list above or
  // it is drawn as an error.
  return std::ranges::find(kUnderWay, found->second) != kUnderWay.end() ? PlayerToken::ok : PlayerToken::error;
}

std::optional<bool> ComputerRowPresentation::capability(const PlayerWorkspace& workspace,
                                                        const PlayerComputer& computer, std::size_t index) {
  if (workspace.isReview) {
    if (!computer.online) return std::nullopt;
    // In review an online computer has the four listed capabilities, indices 0 to 3; any further
    // index is false.
    return index < 4;
  }
  if (!computer.online) return std::nullopt;
  const auto context = workspace.desktop->context(computer.id);
  // Capabilities are known only from a running session; without one, or once it is ending, the
  // answer is unknown rather than false.
  if (!context || !context->active || context->closing || context->stopping || context->terminalStatus) {
    return std::nullopt;
  }
  switch (index) {
    case 0: return true;
    case 1:
    // Keyboard and mouse share one bit, so they are available together: extras of 6 contain 4 and
    // give true, extras of 3 do not and give false.
    case 2: return (context->availableExtras & kInputScope) != 0;
    case 3: return context->gamepadAvailable;
    default: return std::nullopt;
  }
}

ComputerRowPresentation ComputerRowPresentation::of(const PlayerWorkspace& workspace, const PlayerComputer& computer,
                                                    const RowInternetSide& internet,
                                                    const std::vector<Capability>& capabilities) {
  // The order of these assignments counts: the accessible text needs `status`, and the main button
  // needs `active` and `waiting`.
  ComputerRowPresentation row;
  row.active = isActive(workspace, computer.id);
  row.waiting = isWaiting(workspace, computer.id);
  row.status = statusOf(workspace, computer);
  row.statusTone = statusToneOf(workspace, computer);
  row.selected = *workspace.selected.current() == computer.id;
  row.detail = computer.platform + " · " + computer.address + " · " + computer.environment;
  row.identityAccessible = computer.name + ", " + row.status;
  row.main = mainButton(workspace, computer, row, internet);
  const bool internetRow = computer.origin == ComputerOrigin::internet;
  row.actionsMenuEnabled = !internetRow;
  row.actionsHelp = "Tindakan " + computer.name;
  row.editEnabled = !row.active;
  for (std::size_t index = 0; index < capabilities.size(); ++index) {
    row.capabilities.push_back(capabilityButton(workspace, computer, capabilities[index], index));
  }
  // Without a client `autoJoin` keeps its default.
  if (internet.client != nullptr) row.autoJoin = workspace.autoJoin(computer, *internet.client);
  return row;
}

MainPress ComputerRowPresentation::press(PlayerWorkspace& workspace, const PlayerComputer& computer) {
  // The row becomes selected on every press, even one that cancels a request.
  workspace.select(computer.id);
  if (isWaiting(workspace, computer.id)) {
    workspace.cancelRequest(computer.id);
    return MainPress::cancel;
  }
  if (isActive(workspace, computer.id)) {
    workspace.openSession(computer.id);
    return MainPress::open;
  }
  if (computer.origin != ComputerOrigin::internet) {
    workspace.showRequest(computer.id);
    return MainPress::request;
  }
  // Nothing beyond the selection has happened for an internet row; the result leaves the next step
  // to the caller.
  return MainPress::reviewInternet;
}

}  // namespace zyl::player
