#pragma once
// What the trusted local devices window shows, as values: its state, its
// geometry and title, the request card it shows first and that card's
// texts and input masks. Pure functions; any thread.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/secure-control/local_pending.hpp"
#include "stream-host/secure-control/local_record.hpp"

namespace zyl::smart {
class ZYLSmartFence;
}

namespace zyl::player {

class PlayerPeerConnection;

// The input bits the window offers, in the order of their toggles.
struct LocalInputBit {
  int bit;
  std::string_view label;  // shown as it stands
};
inline constexpr LocalInputBit kLocalInputBits[] = {{1, "Mouse"}, {2, "Keyboard"}, {4, "Gamepad"}};

struct TrustedDevicesState {
  std::string storeRole;  // "host": the host form; anything else the player form
  std::vector<host::ZYLLocalRecord> records;
  std::vector<host::ZYLLocalPending> pending;
  std::vector<platform::Json> sessions;  // the host's pending local desktop-session requests
  std::string address;
  std::string message;  // last failure text, shown when not empty
  bool busy = false;
  std::optional<host::ZYLLocalRecord> editing;  // as it was when the sheet opened
  int mask = 0;
  std::shared_ptr<smart::ZYLSmartFence> fence;
  std::shared_ptr<PlayerPeerConnection> peer;

  bool hostForm() const { return storeRole == "host"; }
  // A host asks this player to receive its stream: the window is a plain
  // decision window.
  bool streamOnly() const;
  bool addPairEnabled() const { return !busy && !address.empty(); }
};

struct TrustedSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const TrustedSize&, const TrustedSize&) = default;
};

// The window's identifier for a role ("Host" or "Player").
std::string trustedIdentifier(std::string_view role);
// The content size a new window of `role` starts with.
TrustedSize trustedOpeningSize(std::string_view role, const std::vector<host::ZYLLocalPending>& pending);
int trustedTargetWidth(const TrustedDevicesState& state);
// The size refresh() sets: none while the content width is within one
// point of the target width, whatever the height.
std::optional<TrustedSize> trustedResize(const TrustedDevicesState& state, double contentWidth);
std::string trustedTitleKey(const TrustedDevicesState& state);  // "Streaming request" or "Trusted devices"
int trustedMinimumHeight(const TrustedDevicesState& state);

// What showTrustedDevices() does before it needs a handler.
struct TrustedOpening {
  enum class Action { nothing, internetPairing, front, open };
  Action action = Action::nothing;
  std::string role;        // "Host" or "Player"
  std::string identifier;  // "local-trusted:" + role
  bool closeVisible = false;  // close the visible window of another role first
};
// `visible`: the identifier of the visible trusted window ("" when it has
// none), none when no such window is visible.
TrustedOpening trustedOpening(bool stopping, bool internetMode, bool automatic,
                              const std::optional<std::string>& role, const std::string& currentRole,
                              const std::optional<std::string>& visible);

// The card of a local access request.
struct IncomingCard {
  std::string requestId;
  std::optional<std::string> heading;  // none in the stream-only form
  std::string peer;                    // name · address
  std::optional<std::string> source;   // name · width × height
  std::string identity;                // initiator id, a line break, key
  int available = 0;
  bool readOnly = false;
  int mask = 0;  // initial
};
// The card of a host desktop-session request.
struct LocalSessionCard {
  std::string requestId;
  std::string peer;
  int available = 0;
};
using RequestCard = std::variant<IncomingCard, LocalSessionCard>;

// The peer's name: the envelope's "label", else the name of the trusted
// record with the request's key, else empty.
std::string requestPeerName(const host::ZYLLocalPending& request, const std::vector<host::ZYLLocalRecord>& records);
// "name · width × height" when the envelope names its source.
std::optional<std::string> requestSourceLine(const platform::Json& envelope);
IncomingCard incomingCard(const TrustedDevicesState& state, const host::ZYLLocalPending& request,
                          int accessAvailable);
LocalSessionCard sessionCard(const platform::Json& session);
// The first pending request's card, else the first desktop session's.
std::optional<RequestCard> requestCard(const TrustedDevicesState& state, int accessAvailable);
// What a desktop-session decision passes.
int sessionDecisionInputs(bool accept, int inputs, int available);
// The permissions sheet's available bits and whether they are read-only.
int editorAvailable(const TrustedDevicesState& state, const host::ZYLLocalRecord& record, int accessAvailable);

// A failure as the user reads it: its word through the text catalog.
std::string localFailureText(const std::exception_ptr& error);

}  // namespace zyl::player
