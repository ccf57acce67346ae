// Device registration at the stand-in: the challenge a registration signs
// and the devices it creates.
#include <cctype>
#include <map>

#include "platform/base64.hpp"
#include "tests/support/backend/backend_replies.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/backend/request_rules.hpp"

namespace zyl::test::backend {

namespace {

// A role of the payload: its word, a native id free of TAB, CR and LF.
bool valid_role(const Json& role) {
  // A TAB in the native id would add a field to the role's line in the signed text. bounded_text
  // comes before get_ref, which throws if the value is not a string.
  return exact_members(role, {"role", "native_id", "public_key"}) &&
         (role["role"] == Json("host") || role["role"] == Json("player")) && bounded_text(role["native_id"], 128) &&
         role["native_id"].get_ref<const std::string&>().find('\t') == std::string::npos;
}

}  // namespace

// Builds the text that the new device's keys must sign and keeps it under the challenge id. enrol
// later checks signatures against this stored text, not against anything the client sends back. No
// device exists yet after this step.
Reply BackendStandIn::registration_challenge(const Json& body) {
  if (!exact_members(body, {"label", "platform", "roles"}) || !bounded_text(body["label"], 160) ||
      !body["roles"].is_array() || body["roles"].empty() || body["roles"].size() > 2)
    return failure(400, "INVALID_REQUEST");
  if (!known_platform(body["platform"])) return failure(400, "INVALID_PLATFORM");
  std::map<std::string, std::string> lines;  // by role, so the host's comes first
  std::map<std::string, std::string> keys;   // digest to role: one key per role
  for (const Json& role : body["roles"]) {
    if (!valid_role(role)) return failure(400, "INVALID_REQUEST");
    if (!p256_public_key(role["public_key"])) return failure(400, "INVALID_PUBLIC_KEY");
    const std::string name = role["role"].get<std::string>();
    const std::string digest = key_fingerprint(role["public_key"].get<std::string>());
    // Refuses the same role twice, and one key used for both roles.
    if (lines.contains(name) || keys.contains(digest)) return failure(400, "INVALID_REQUEST");
    keys[digest] = name;
    // One line per role with TAB between the fields: role, native id, key digest. A host with
    // native id "n1" gives "host", "n1" and its digest.
    lines[name] = name + "\t" + role["native_id"].get<std::string>() + "\t" + digest;
  }
  const std::string id = random_uuid();
  const std::string nonce = url_token();
  // The label goes in as base64, so a line break inside it cannot add a line to the text.
  std::string text = "ZYL Stream device-registration v1\n" + origin_ + "\n" + id + "\n" + nonce + "\n" +
                     body["platform"].get<std::string>() + "\n" +
                     platform::base64Encode(body["label"].get<std::string>());
  for (const auto& [name, line] : lines) text += "\n" + line;
  // Bent before it is stored, so the client receives the very text enrol verifies: a client that
  // signs a bent text still passes the signature check.
  if (bend_) text = bend_(std::move(text));
  const platform::WallTime expires = challenge_expiry_(platform::wallNow());
  enrolments_[id] = {text, body["label"].get<std::string>(), body["platform"].get<std::string>(), body["roles"],
                     expires};
  return success(
      {{"challenge_id", id}, {"nonce", nonce}, {"message", platform::base64Encode(text)}, {"expires_at", time(expires)}});
}

// Verifies every role's signature before it touches devices_, so a failed registration leaves no
// device behind.
Reply BackendStandIn::enrol(const Json& body) {
  if (!exact_members(body, {"challenge_id", "signatures"}) || !body["challenge_id"].is_string() ||
      !body["signatures"].is_object())
    return failure(400, "INVALID_REQUEST");
  const auto found = enrolments_.find(body["challenge_id"].get<std::string>());
  if (found == enrolments_.end()) return failure(401, "CHALLENGE_UNKNOWN");
  // A copy, because the erase destroys the stored entry. From here each failure costs the
  // challenge, so an expired or badly signed attempt has to begin again with a new one.
  const Enrolment enrolment = found->second;
  enrolments_.erase(found);  // one use only
  if (platform::wallNow() >= enrolment.expires_at) return failure(401, "CHALLENGE_EXPIRED");
  const Json& signatures = body["signatures"];
  // Role names are distinct, so equal counts plus a signature found for each role leave no room
  // for an extra name.
  if (signatures.size() != enrolment.roles.size()) return failure(400, "INVALID_REQUEST");
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(enrolment.text.data()), enrolment.text.size());
  for (const Json& role : enrolment.roles) {
    const std::string name = role["role"].get<std::string>();
    if (!signatures.contains(name) || !signatures[name].is_string() ||
        !verify_signature(role["public_key"].get<std::string>(), bytes, signatures[name].get<std::string>()))
      return failure(401, "SIGNATURE_INVALID");
    // Counts signatures, not registrations: if the first role verifies and the second fails, the
    // count has still gone up by one.
    ++verified_;
  }
  // The roles registered together are one account; a key registered again
  // keeps its device, and with it the account.
  std::vector<DeviceEntry> entries;
  std::string account;
  // Devices are stored in a second pass because the account may only turn up at the last role. A
  // new host registered with a known player of account A ends up in A as well.
  for (const Json& role : enrolment.roles) {
    DeviceEntry entry;
    entry.id = random_uuid();
    // A match on key and role takes over the whole known entry, with its id, account and online
    // state. The lines below then refresh label, platform and native id.
    for (const auto& [id, known] : devices_)
      if (known.public_key == role["public_key"] && known.kind == role["role"]) entry = known;
    // The first account found wins; a second known device that had another account is moved to it.
    if (account.empty()) account = entry.account;
    entry.label = enrolment.label;
    entry.platform = enrolment.platform;
    entry.kind = role["role"].get<std::string>();
    entry.public_key = role["public_key"].get<std::string>();
    entry.fingerprint = key_fingerprint(entry.public_key);
    entry.native_id = role["native_id"].get<std::string>();
    entries.push_back(std::move(entry));
  }
  if (account.empty()) account = random_uuid();
  Json devices = Json::array();
  for (DeviceEntry& entry : entries) {
    entry.account = account;
    devices_[entry.id] = entry;
    devices.push_back(device_json(entry));
  }
  bool grant = false;
  // Faults alter only the reply. devices_ already holds the proper entries, so later requests work
  // with the real ids and kinds.
  switch (register_fault_) {
    case RegisterFault::none:
      break;
    case RegisterFault::extra_device: {
      Json extra = devices[0];
      extra["id"] = random_uuid();
      extra["kind"] = "both";
      devices.push_back(std::move(extra));
      break;
    }
    case RegisterFault::two_of_a_kind:
      // Needs two roles to show: with one, back() is the first device itself and nothing changes.
      devices.back()["kind"] = devices[0]["kind"];
      break;
    case RegisterFault::upper_case_id: {
      std::string id = devices[0]["id"].get<std::string>();
      // toupper is undefined for negative values, hence the unsigned char; digits and hyphens pass
      // unchanged.
      for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      devices[0]["id"] = id;
      break;
    }
    case RegisterFault::session_grant:
      grant = true;
      break;
  }
  return success({{"host_session_grant", grant}, {"devices", std::move(devices)}});
}

}  // namespace zyl::test::backend
