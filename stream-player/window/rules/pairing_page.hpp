#pragma once
// What the internet pairing window's page shows for one state of its
// model: its fixed width, its middle part, whether the permission toggles
// can change, the button bar's members with their labels and enabled
// rules, and the trusted rows (records with a text "id" only). The mode
// mirrors the pairing model's, which lives above these rules.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-player/account/internet_role.hpp"
#include "stream-player/records/internet_device.hpp"

namespace zyl::player {

enum class PairingPageMode { code, add, connectCode, trusted, policy, confirmRevoke };
enum class PairingMiddle { code, entry, trusted, peer };
enum class PairingButton { count, refresh, cancel, close, send, revoke, save };

struct PairingBarMember {
  PairingButton member;
  std::string label;
  bool enabled = true;
  bool primary = false;  // only the send button
  friend bool operator==(const PairingBarMember&, const PairingBarMember&) = default;
};

struct PairingPage {
  int width = 640;
  PairingMiddle middle = PairingMiddle::code;
  bool togglesEnabled = false;  // host only, not busy; never for the player
  std::vector<PairingBarMember> bar;
};

struct PairingPageInputs {
  PairingPageMode mode = PairingPageMode::code;
  InternetRole role = InternetRole::host;
  bool busy = false;        // the model
  bool clientBusy = false;  // its internet client
  std::size_t rows = 0;
  std::optional<platform::Json> selected;
  int inputDevices = 0;
  bool canSubmitCode = false;
};

PairingPage pairingPage(const PairingPageInputs& inputs);

// The permission toggles: "permission_mouse" 1, "permission_keyboard" 2,
// "permission_gamepad" 4; switching one sets or clears its bit only.
struct PairingPermission {
  const char* key;
  int bit;
};
inline constexpr PairingPermission kPairingPermissions[] = {
    {"permission_mouse", 1}, {"permission_keyboard", 2}, {"permission_gamepad", 4}};
int toggledMask(int mask, int bit, bool on);

// One row of the trusted list.
struct PairingRow {
  platform::Json record;
  std::string id;
  // None: the "pair_details_pending" text. A name other rows share carries
  // the first 8 characters of the device's id in brackets.
  std::optional<std::string> label;
  std::string tilePlatform;          // capitalised per word, for the tile
  std::string line;                  // the platform as received + " · Internet"
};
// `peers[i]` is the peer of `records[i]`, none when it is not known.
std::vector<PairingRow> pairingRows(const std::vector<platform::Json>& records,
                                    const std::vector<std::optional<InternetDevice>>& peers);
std::string capitalisedWords(const std::string& text);

}  // namespace zyl::player
