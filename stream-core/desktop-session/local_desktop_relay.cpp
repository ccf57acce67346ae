// The two commands of a running session that travel as ordinary requests:
// the Windows console keyboard of a sign-in session and the relay of a
// smart session's WebRTC negotiation.
#include <algorithm>
#include <array>
#include <limits>

#include "platform/main_task.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;
namespace wire = ZYLLocalWire;

namespace {

constexpr std::string_view kHostProduct = "ZYL Stream Host";
constexpr std::int64_t kDesktopVersion = 3;
constexpr std::int64_t kShiftScan = 42;
constexpr std::int64_t kLargestScan = 127;
constexpr std::size_t kSourceGenerationLength = 32;
constexpr std::array<std::string_view, 4> kKeyboardOperations = {"show", "capture", "input", "release"};

Json keyEvent(std::int64_t scan, bool down) {
  return {{"kind", "key"}, {"scan", scan}, {"extended", false}, {"down", down}};
}

// With scan 30 and shift the order is 42 down, 30 down, 30 up, 42 up, so the key falls inside the
// shift and nothing stays pressed. Without a scan the array is empty.
Json keyEvents(std::optional<std::int64_t> scan, bool shifted) {
  Json events = Json::array();
  if (!scan) return events;
  if (shifted) events.push_back(keyEvent(kShiftScan, true));
  events.push_back(keyEvent(*scan, true));
  events.push_back(keyEvent(*scan, false));
  if (shifted) events.push_back(keyEvent(kShiftScan, false));
  return events;
}

// Only "input" carries a key, from 1 to 127; the other three operations are refused if one is
// given.
bool operationFits(std::string_view operation, const std::optional<std::int64_t>& scan) {
  if (std::find(kKeyboardOperations.begin(), kKeyboardOperations.end(), operation) == kKeyboardOperations.end())
    return false;
  if (operation == "input") return scan && *scan >= 1 && *scan <= kLargestScan;
  return !scan;
}

bool isText(const Json& value, std::string_view expected) {
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

}  // namespace

bool ZYLLocalDesktopSession::windowsKeyboard(std::string_view operation, std::optional<std::int64_t> scan,
                                             bool shifted, std::stop_token stop) {
  ZYLLocalDesktopLease lease;
  std::uint64_t sequence = 0;
  std::string source;
  {
    std::lock_guard lock(mutex_);
    // The grant is compared for equality, so a session with further input devices is refused just
    // like one without the keyboard.
    const ZYLLocalInputDevices keyboardOnly{false, true, false, false};
    if (!state_.windowsSignIn || !state_.mediaReady || state_.keyboardPending ||
        state_.keyboardSequence == std::numeric_limits<std::uint64_t>::max())
      return false;
    if (!state_.lease || state_.lease->status != "approved" || !(state_.grantedInputs == keyboardOnly)) return false;
    if (!operationFits(operation, scan)) return false;
    // Lease and source are copied under one lock, so the command is built from a matching pair and
    // the network exchange runs without the mutex.
    lease = *state_.lease;
    source = state_.source;
    state_.keyboardPending = true;
    // Raised under the same lock that sets the pending flag, so no two commands share a number.
    // The test for the largest value above keeps it from wrapping to 0.
    sequence = ++state_.keyboardSequence;
  }
  // Every exit from here on frees the keyboard; the sequence stays used.
  struct Pending {
    // The destructor takes the mutex itself, so this guard is declared only after the locked block
    // has ended.
    ZYLLocalDesktopSession& session;
    ~Pending() {
      std::lock_guard lock(session.mutex_);
      session.state_.keyboardPending = false;
    }
  } const pending{*this};
  try {
    Json document{{"command", "nativeConsoleKeyboard"},
                  {"operation", operation},
                  {"session", lease.sessionID},
                  {"generation", lease.generation},
                  {"sequence", sequence},
                  {"events", keyEvents(scan, shifted)}};
    const Json chosen = wire::object(source, kRequestLimit);
    // This generation comes from the chosen source and is separate from the lease's generation
    // sent above.
    document["source"] = wire::hex(wire::member(chosen, "generation"), kSourceGenerationLength);
    const Reply reply = exchange(document, false, std::nullopt, stop);
    return wire::flag(wire::member(reply.payload, "applied"));
  } catch (...) {
    // Covers a malformed source, a failed exchange and an unreadable reply alike. False therefore
    // means "not confirmed as applied", not that the host did nothing.
    return false;
  }
}

std::optional<std::string> ZYLLocalDesktopSession::localRtcExchange(std::string_view bytes, std::stop_token stop) {
  {
    // The lock covers only this check and is released before the exchange, which may wait on the
    // network.
    std::lock_guard lock(mutex_);
    if (!state_.smartProfile || !state_.lease || state_.lease->status != "approved")
      throw ZYLSecurityError::staleAuthorization();
  }
  Json document = desktopCommand("localRtcExchange");
  document["exchange"] = wire::object(bytes, kRelayLimit);
  const Reply reply = exchange(document, false, std::nullopt, stop);
  checkOpen(stop);
  const Json& answer = reply.payload;
  if (!(reply.grantedInputs == ZYLLocalInputDevices{}) || !isText(wire::member(answer, "product"), kHostProduct) ||
      wire::integer(wire::member(answer, "protocolVersion")) != kDesktopVersion ||
      wire::integer(wire::member(answer, "desktopVersion")) != kDesktopVersion)
    throw ZYLControlError::invalidResponse();
  const Json& status = wire::member(answer, "status");
  // The four members are product, both versions and status. An empty result tells the caller that
  // the host has no answer yet, as opposed to an error.
  if (isText(status, "not_ready") && answer.size() == 4) return std::nullopt;
  const Json& negotiation = wire::member(answer, "exchange");
  // Six members are those four plus "hostId" and "exchange". Since each is read by name, the count
  // rules out extra ones.
  if (isText(status, "ok") && answer.size() == 6 && isText(wire::member(answer, "hostId"), host_.id) &&
      negotiation.is_object())
    return wire::line(negotiation, kRelayLimit);
  // Reached by any other status, and by "ok" with a wrong host id, a wrong member count or an
  // exchange that is no object.
  throw ZYLControlError::invalidResponse();
}

}  // namespace zyl::core
