/*
 * Derives the pairing window's page from its mode, role and busy flags, and builds the rows of the
 * trusted list from the received records. The page is computed afresh on each call, and the button
 * bar is appended in display order, so the order of the tests in the page function is the order of
 * the buttons. The rows are built in two passes, because a shared name can only be recognised once
 * all rows exist.
 */
#include "stream-player/window/rules/pairing_page.hpp"

#include <cctype>
#include <map>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"

namespace zyl::player {
namespace {

std::string lookedUp(std::string_view text) { return host::ZYLHostRoleText::localizedCopy(text); }

// Only the trusted list's width depends on the role. The switch has no default, so a mode added
// without a case of its own falls through to 640.
int widthOf(PairingPageMode mode, InternetRole role) {
  switch (mode) {
    case PairingPageMode::trusted:
      return role == InternetRole::host ? 840 : 680;
    case PairingPageMode::policy:
    case PairingPageMode::confirmRevoke:
      return 460;
    case PairingPageMode::code:
    case PairingPageMode::add:
    case PairingPageMode::connectCode:
      break;
  }
  return 640;
}

PairingMiddle middleOf(PairingPageMode mode) {
  switch (mode) {
    case PairingPageMode::code:
      return PairingMiddle::code;
    case PairingPageMode::add:
    case PairingPageMode::connectCode:
      return PairingMiddle::entry;
    case PairingPageMode::trusted:
      return PairingMiddle::trusted;
    case PairingPageMode::policy:
    case PairingPageMode::confirmRevoke:
      break;
  }
  return PairingMiddle::peer;
}

// Nothing changed: the record's integer mask equals the toggles'.
bool unchanged(const std::optional<platform::Json>& record, int mask) {
  // A missing record, or a mask that is absent or not an integer, counts as changed, which leaves
  // the save button available.
  if (!record || !record->is_object()) return false;
  const auto found = record->find("input_devices");
  return found != record->end() && found->is_number_integer() && found->get<long long>() == mask;
}

}  // namespace

PairingPage pairingPage(const PairingPageInputs& in) {
  PairingPage page;
  page.width = widthOf(in.mode, in.role);
  page.middle = middleOf(in.mode);
  page.togglesEnabled = in.role == InternetRole::host && !in.busy;
  const bool entersCode = in.mode == PairingPageMode::add || in.mode == PairingPageMode::connectCode;
  const bool details = in.mode == PairingPageMode::policy || in.mode == PairingPageMode::confirmRevoke;
  if (in.mode == PairingPageMode::trusted) {
    page.bar.push_back({PairingButton::count, std::to_string(in.rows) + " " + internetText("trusted"), true, false});
    page.bar.push_back({PairingButton::refresh, internetText("refresh"), !in.busy && !in.clientBusy, false});
  }
  // Exactly one way out is added: cancel for the two modes about a single pairing, close for the
  // rest. The trusted list thus reads count, refresh, close.
  if (details) {
    page.bar.push_back({PairingButton::cancel, lookedUp("Batal"), true, false});
  } else {
    page.bar.push_back({PairingButton::close, lookedUp("Tutup"), true, false});
  }
  if (entersCode) page.bar.push_back({PairingButton::send, internetText("send"), in.canSubmitCode, true});
  if (in.mode == PairingPageMode::confirmRevoke) {
    page.bar.push_back({PairingButton::revoke, lookedUp("Revoke"), !in.busy, false});
  }
  // Only a host can save a policy; a player in this mode gets cancel alone.
  if (in.mode == PairingPageMode::policy && in.role == InternetRole::host) {
    page.bar.push_back(
        {PairingButton::save, lookedUp("Simpan"), !in.busy && !unchanged(in.selected, in.inputDevices), false});
  }
  return page;
}

// Other bits stay as they are: mask 1 with bit 2 on gives 3, and mask 5 with bit 4 off gives 1.
int toggledMask(int mask, int bit, bool on) { return on ? (mask | bit) : (mask & ~bit); }

// Only white space starts a new word, and the remaining letters are lowered: "LINUX pc" becomes
// "Linux Pc", "wi-fi" becomes "Wi-fi".
std::string capitalisedWords(const std::string& text) {
  std::string out = text;
  bool start = true;
  for (char& c : out) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte)) {
      start = true;
      continue;
    }
    c = static_cast<char>(start ? std::toupper(byte) : std::tolower(byte));
    start = false;
  }
  return out;
}

std::vector<PairingRow> pairingRows(const std::vector<platform::Json>& records,
                                    const std::vector<std::optional<InternetDevice>>& peers) {
  std::vector<PairingRow> rows;
  std::vector<std::string> peerIDs;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& record = records[i];
    if (!record.is_object()) continue;
    const auto id = record.find("id");
    if (id == record.end() || !id->is_string()) continue;
    // `peers` may be shorter than `records`; a row past its end has no peer. The conditional
    // yields a temporary copy that the reference keeps alive for this pass.
    const auto& peer = i < peers.size() ? peers[i] : std::nullopt;
    PairingRow row;
    row.record = record;
    row.id = id->get<std::string>();
    if (peer) row.label = peer->label;
    const std::string platform = peer ? peer->platform : std::string();
    row.tilePlatform = capitalisedWords(platform);
    row.line = platform + " \u00B7 Internet";
    rows.push_back(std::move(row));
    // Pushed together with the row, even when empty, so both lists share one index although
    // skipped records shift it away from that of `records`.
    peerIDs.push_back(peer ? peer->id : std::string());
  }
  // Two devices of one name are told apart by the start of their ids.
  std::map<std::string, int> named;
  for (const auto& row : rows)
    if (row.label) ++named[*row.label];
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto& label = rows[i].label;
    // The counts were taken before any label changes, so the first of two equal names is marked as
    // well. Two rows "Office", one with id "a1b2c3d4e5", give that one "Office (a1b2c3d4)"; a peer
    // with an empty id keeps the bare name.
    if (label && named[*label] > 1 && !peerIDs[i].empty()) *label += " (" + peerIDs[i].substr(0, 8) + ")";
  }
  return rows;
}

}  // namespace zyl::player
