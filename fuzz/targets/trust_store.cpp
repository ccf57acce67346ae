// The host's pins of code-paired receivers as anyone able to change the
// keychain item could leave them. The item is written as the input says to
// an in-memory keychain; the store then looks up an address and pins a
// device. A damaged document reads as no pins; a sound one gives back its
// own pins, keeps a device's first key and is rewritten as a sound document
// holding the new pins.
#include <map>
#include <optional>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/small_quarantine.hpp"
#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/trust_store.hpp"

namespace {

using namespace zyl::host;
using zyl::platform::Json;

const std::string kFingerprint(64, 'f');
constexpr std::string_view kAddresses[4] = {"192.168.1.20", "10.0.0.7", "", "fe80::1"};
constexpr std::string_view kDevices[4] = {"tv-1", "player-1", "", "tv-2"};

// The pins a sound document holds: an object of texts only.
std::map<std::string, std::string> pinsOf(std::span<const std::uint8_t> bytes) {
  const auto document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!document.is_object()) return {};
  std::map<std::string, std::string> pins;
  for (const auto& [name, value] : document.items()) {
    if (!value.is_string()) return {};
    pins.emplace(name, value.get<std::string>());
  }
  return pins;
}

std::optional<std::string> pinned(const std::map<std::string, std::string>& pins, const std::string& name) {
  const auto found = pins.find(name);
  if (found == pins.end()) return std::nullopt;
  return found->second;
}

}  // namespace

ZYL_FUZZ_TARGET(trust_store) {
  static const auto keychain = zyl::platform::Keychain::inMemory();
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const std::string address(kAddresses[choice & 3]);
  const std::string device(kDevices[(choice >> 2) & 3]);
  const auto document = in.rest();

  ZYL_FUZZ_CHECK(keychain.setPassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount, document) ==
                 zyl::platform::kKeychainSuccess);
  const auto pins = pinsOf(document);

  ZYLTrustStore store(keychain);
  ZYL_FUZZ_CHECK(store.fingerprint(address) == pinned(pins, "peer:" + address));

  // Pinning reads the item again and writes it; half the inputs stop at the lookup.
  if ((choice & 0x10) == 0) return;
  const auto known = pinned(pins, "device:" + device);
  try {
    store.authorize(device, kFingerprint, address, store.generation());
  } catch (const ZYLSecureControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLSecureControlError::Case::identityChanged && known && *known != kFingerprint);
    return;
  }
  ZYL_FUZZ_CHECK(!known || *known == kFingerprint);
  // The new pins are stored, and nothing else was lost or changed.
  zyl::platform::Bytes stored;
  ZYL_FUZZ_CHECK(keychain.copyPassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount, stored) ==
                 zyl::platform::kKeychainSuccess);
  auto expected = pins;
  expected["device:" + device] = kFingerprint;
  expected["peer:" + address] = kFingerprint;
  ZYL_FUZZ_CHECK(pinsOf(stored) == expected);
}
