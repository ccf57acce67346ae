/*
 * Derives what the window shows from its state: opening and later sizes, title, request card,
 * input masks and failure text. Two questions steer most of it: hostForm(), from the stored role,
 * and streamOnly(), from the first pending request. Fields read from JSON are checked for their
 * type first, and a missing or mistyped one becomes empty text, 0 or no line. Nothing is
 * remembered between calls.
 */
#include "stream-player/shell/rules/trusted_devices_state.hpp"

#include <cmath>

#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/catalog/host_role_text.hpp"

namespace zyl::player {

namespace {

constexpr std::string_view kDot = " \u00B7 ";
constexpr std::string_view kTimes = " \u00D7 ";

std::string textOf(const platform::Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A number written as a float, such as 1920.0, isn't an integer here and reads as 0.
std::int64_t integerOf(const platform::Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  if (found == object.end() || !found->is_number_integer()) return 0;
  return found->get<std::int64_t>();
}

}  // namespace

// Only the front request counts, the same one that requestCard() shows; a streaming request
// further back changes nothing yet.
bool TrustedDevicesState::streamOnly() const { return !hostForm() && !pending.empty() && pending.front().streaming(); }

std::string trustedIdentifier(std::string_view role) { return "local-trusted:" + std::string(role); }

// Compares with the window role "Host", capitalised, whereas storeRole holds "host". The streaming
// test mirrors streamOnly(), as there is no state yet.
TrustedSize trustedOpeningSize(std::string_view role, const std::vector<host::ZYLLocalPending>& pending) {
  if (role == "Host") return {840, 530};
  if (!pending.empty() && pending.front().streaming()) return {640, 430};
  return {680, 430};
}

int trustedTargetWidth(const TrustedDevicesState& state) {
  if (state.streamOnly()) return 640;
  return state.hostForm() ? 840 : 680;
}

// When a streaming request goes away, a player window 640 wide is 40 off its target and becomes
// 680 by 430. At 679.5 it stays, so repeated refreshes don't keep resizing it. A host window opens
// 840 wide and so keeps its opening height of 530.
std::optional<TrustedSize> trustedResize(const TrustedDevicesState& state, double contentWidth) {
  const int target = trustedTargetWidth(state);
  if (std::abs(contentWidth - target) <= 1) return std::nullopt;
  return TrustedSize{target, state.hostForm() ? 592 : 430};
}

std::string trustedTitleKey(const TrustedDevicesState& state) {
  return state.streamOnly() ? "Streaming request" : "Trusted devices";
}

int trustedMinimumHeight(const TrustedDevicesState& state) {
  if (state.streamOnly()) return 0;
  if (!state.hostForm()) return 430;
  // The host form needs the greater height exactly when requestCard() has a card to show.
  return state.pending.empty() && state.sessions.empty() ? 530 : 592;
}

// The order of the checks matters: stopping beats everything, and internet mode diverts only
// openings the user asked for, using currentRole whatever `role` says.
TrustedOpening trustedOpening(bool stopping, bool internetMode, bool automatic,
                              const std::optional<std::string>& role, const std::string& currentRole,
                              const std::optional<std::string>& visible) {
  TrustedOpening opening;
  if (stopping) return opening;
  if (internetMode && !automatic) {
    opening.action = TrustedOpening::Action::internetPairing;
    opening.role = currentRole;
    return opening;
  }
  opening.role = role.value_or(currentRole);
  opening.identifier = trustedIdentifier(opening.role);
  if (visible) {
    if (*visible == opening.identifier) {
      opening.action = automatic ? TrustedOpening::Action::nothing : TrustedOpening::Action::front;
      return opening;
    }
    // An automatic opening never displaces a visible window. With the Player window visible and
    // Host asked for, it does nothing, while a manual one closes the Player window and opens Host.
    if (automatic) return opening;
    opening.closeVisible = true;
  }
  opening.action = TrustedOpening::Action::open;
  return opening;
}

// A label that is present wins even when it is empty; the records are searched only without one.
std::string requestPeerName(const host::ZYLLocalPending& request, const std::vector<host::ZYLLocalRecord>& records) {
  const auto label = request.envelope.find("label");
  if (label != request.envelope.end() && label->is_string()) return label->get<std::string>();
  for (const auto& record : records) {
    if (record.key == request.key) return record.name;
  }
  return {};
}

std::optional<std::string> requestSourceLine(const platform::Json& envelope) {
  const auto name = envelope.find("sourceName");
  if (name == envelope.end() || !name->is_string()) return std::nullopt;
  return name->get<std::string>() + std::string(kDot) + std::to_string(integerOf(envelope, "sourceWidth")) +
         std::string(kTimes) + std::to_string(integerOf(envelope, "sourceHeight"));
}

IncomingCard incomingCard(const TrustedDevicesState& state, const host::ZYLLocalPending& request,
                          int accessAvailable) {
  IncomingCard card;
  card.requestId = request.requestId();
  if (!state.streamOnly()) card.heading = request.streaming() ? "Streaming request" : "Add Pair";
  card.peer = requestPeerName(request, state.records) + std::string(kDot) + request.address;
  card.source = requestSourceLine(request.envelope);
  card.identity = textOf(request.envelope, "initiatorId") + "\n" + request.key;
  card.readOnly = !state.hostForm();
  // A host can grant only what is both grantable and available now: grantable 7 with 3 available
  // offers 3. A player sees the request's own inputs, read-only. The mask starts with every
  // offered bit set.
  card.available = state.hostForm() ? (request.grantable & accessAvailable) : request.inputs;
  card.mask = card.available;
  return card;
}

LocalSessionCard sessionCard(const platform::Json& session) {
  LocalSessionCard card;
  card.requestId = textOf(session, "requestId");
  card.peer = textOf(session, "name") + std::string(kDot) + textOf(session, "address");
  card.available = static_cast<int>(integerOf(session, "inputs"));
  return card;
}

std::optional<RequestCard> requestCard(const TrustedDevicesState& state, int accessAvailable) {
  if (!state.pending.empty()) return incomingCard(state, state.pending.front(), accessAvailable);
  if (state.hostForm() && !state.sessions.empty()) return sessionCard(state.sessions.front());
  return std::nullopt;
}

// A refusal passes no inputs. On acceptance, bits outside the offer are dropped: 6 chosen with 3
// available gives 2.
int sessionDecisionInputs(bool accept, int inputs, int available) { return accept ? (inputs & available) : 0; }

int editorAvailable(const TrustedDevicesState& state, const host::ZYLLocalRecord& record, int accessAvailable) {
  // The host offers what it can inject now, whatever it could when the pairing
  // was accepted.
  return state.hostForm() ? accessAvailable : record.availableInputs;
}

// The error must not be null, since rethrowing a null pointer is undefined; callers pass only a
// caught or checked one. The smart error comes first so that its code, not its what() text, is
// looked up.
std::string localFailureText(const std::exception_ptr& error) {
  std::string word;
  try {
    std::rethrow_exception(error);
  } catch (const smart::ZYLSmartError& failure) {
    word = failure.code();
  } catch (const std::exception& failure) {
    word = failure.what();
  } catch (...) {
    word = "unknown";
  }
  return host::ZYLHostRoleText::localizedCopy(word);
}

}  // namespace zyl::player
