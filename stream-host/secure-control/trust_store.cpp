#include "stream-host/secure-control/trust_store.hpp"

#include <nlohmann/json.hpp>

#include "stream-core/protocol/this_platform.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {
namespace {

constexpr std::string_view kDevicePrefix = "device:";
constexpr std::string_view kPeerPrefix = "peer:";

std::string member(std::string_view prefix, std::string_view name) {
  std::string text(prefix);
  text.append(name);
  return text;
}

}  // namespace

const std::string& ZYLTrustStore::service() {
  static const std::string name = "id.zylstream.host." + std::string(core::kThisPlatform) + ".secure-control";
  return name;
}

ZYLTrustStore& ZYLTrustStore::shared() {
  static ZYLTrustStore store;
  return store;
}

ZYLTrustStore::ZYLTrustStore(platform::Keychain keychain) : keychain_(std::move(keychain)) {}

std::uint64_t ZYLTrustStore::generation() const {
  std::lock_guard lock(lock_);
  return generation_;
}

// Whatever cannot be read (no item, a failing store, damaged data) is an
// empty store: lookups find no pin, and the next authorize rewrites it.
ZYLTrustStore::Pins ZYLTrustStore::load() const {
  platform::Bytes data;
  if (keychain_.copyPassword(service(), kAccount, data) != platform::kKeychainSuccess) return {};
  const auto document = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
  if (!document.is_object()) return {};
  Pins pins;
  for (const auto& [name, value] : document.items()) {
    if (!value.is_string()) return {};
    pins.emplace(name, value.get<std::string>());
  }
  return pins;
}

void ZYLTrustStore::save(const Pins& pins) const {
  const auto text = nlohmann::json(pins).dump();
  const auto data = platform::asBytes(text);
  const auto updated = keychain_.updatePassword(service(), kAccount, data);
  if (updated == platform::kKeychainItemNotFound) {
    if (keychain_.addPassword(service(), kAccount, data) != platform::kKeychainSuccess)
      throw ZYLSecureControlError::unavailable("Gagal menyimpan trust perangkat");
    return;
  }
  if (updated != platform::kKeychainSuccess) throw ZYLSecureControlError::unavailable("Gagal memperbarui trust perangkat");
}

std::optional<std::string> ZYLTrustStore::fingerprint(std::string_view address) {
  std::lock_guard lock(lock_);
  const auto pins = load();
  const auto found = pins.find(member(kPeerPrefix, address));
  if (found == pins.end()) return std::nullopt;
  return found->second;
}

void ZYLTrustStore::authorize(std::string_view identity, std::string_view fingerprint, std::string_view address,
                              std::optional<std::uint64_t> generation) {
  std::lock_guard lock(lock_);
  if (generation && *generation != generation_) throw ZYLSecureControlError::accessRevoked();
  auto pins = load();
  const auto device = member(kDevicePrefix, identity);
  if (const auto known = pins.find(device); known != pins.end() && known->second != fingerprint)
    throw ZYLSecureControlError::identityChanged();
  pins[device] = std::string(fingerprint);
  pins[member(kPeerPrefix, address)] = std::string(fingerprint);
  save(pins);
}

}  // namespace zyl::host
