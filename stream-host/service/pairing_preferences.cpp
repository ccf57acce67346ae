/*
 * Reads and writes the pairing switch in the user defaults and the four-symbol code in the
 * keychain. localCode() holds one lock while it moves an old default, reads the stored code and,
 * where that is absent or invalid, makes another. A new code is returned only once it has been
 * stored.
 */
#include "stream-host/service/pairing_preferences.hpp"

#include <algorithm>
#include <mutex>

#include <openssl/rand.h>

#include "codec-preparation/file_error.hpp"

namespace zyl::host {
namespace {

std::mutex& codeLock() {
  // A function's static is built on first use, and the language makes that safe between threads.
  static std::mutex lock;
  return lock;
}

std::optional<std::string> storedCode(const platform::Keychain& keychain) {
  platform::Bytes value;
  if (keychain.copyPassword(ZYLPairingPreferences::kKeychainService, ZYLPairingPreferences::kKeychainAccount,
                            value) != platform::kKeychainSuccess) {
    // Every status but success counts as having no code, not just a missing item.
    return std::nullopt;
  }
  return std::string(value.begin(), value.end());
}

void storeCode(const platform::Keychain& keychain, std::string_view code) {
  if (keychain.setPassword(ZYLPairingPreferences::kKeychainService, ZYLPairingPreferences::kKeychainAccount,
                           platform::asBytes(code)) != platform::kKeychainSuccess) {
    codec::throwFileError(codec::FileError::fileWriteUnknown);
  }
}

// An older build kept the code as a default: move a valid one into the
// keychain when that has none, then drop the default.
void moveLegacyCode(platform::UserDefaults& defaults, const platform::Keychain& keychain) {
  const auto legacy = defaults.object(ZYLPairingPreferences::kLegacyCodeKey);
  if (!legacy) return;
  if (legacy->is_string() && ZYLPairingPreferences::validCode(legacy->get<std::string>()) &&
      !storedCode(keychain)) {
    // A failed store throws before the default is removed, so the old code is still there for the
    // next call.
    storeCode(keychain, legacy->get<std::string>());
  }
  defaults.remove(ZYLPairingPreferences::kLegacyCodeKey);
  defaults.synchronize();  // a default that survives is moved again next time
}

}  // namespace

bool ZYLPairingPreferences::validCode(std::string_view code) {
  // The check is case-sensitive: "AB2C" passes, "ab2c" and "AB1C" do not.
  return code.size() == 4 &&
         std::all_of(code.begin(), code.end(), [](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

bool ZYLPairingPreferences::required(const platform::UserDefaults& defaults) {
  return defaults.boolean(kRequiredKey).value_or(false);
}

void ZYLPairingPreferences::setRequired(bool value, platform::UserDefaults& defaults) {
  const auto previous = defaults.object(kRequiredKey);
  defaults.set(kRequiredKey, value);
  if (!defaults.synchronize()) {
    // Puts the earlier value back, so that required() does not go on answering with one that was
    // not saved.
    defaults.restore(kRequiredKey, previous);
    codec::throwFileError(codec::FileError::fileWriteUnknown);
  }
}

std::string ZYLPairingPreferences::localCode(platform::UserDefaults& defaults, const platform::Keychain& keychain) {
  std::lock_guard lock(codeLock());
  moveLegacyCode(defaults, keychain);
  if (auto code = storedCode(keychain); code && validCode(*code)) return *code;

  unsigned char random[4];
  if (RAND_bytes(random, sizeof random) != 1) codec::throwFileError(codec::FileError::fileReadUnknown);
  std::string code;
  // The alphabet has 32 symbols, so the low five bits pick each with equal chance: byte 0x2A gives
  // index 10, "L". An alphabet of another length would need another way to pick.
  for (const unsigned char byte : random) code.push_back(kAlphabet[byte & 0x1F]);
  storeCode(keychain, code);
  return code;
}

}  // namespace zyl::host
