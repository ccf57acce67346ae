#pragma once
// The host's pairing settings: whether a new device must enter a pairing
// code (a user default, "requirePairingCode") and the host's own four-symbol
// code. The code gates pairing, so it is a generic password of the keychain,
// not a user default; a "pairingCode" default left by an older build is
// moved into the keychain once and removed.
//
// Failures throw std::system_error in the codec inventory's file-error
// category: fileReadUnknown (256) when no random bytes could be had,
// fileWriteUnknown (512) when the value could not be stored, in which case
// the previous value stays. Any thread; codes are made and stored under one
// process-wide lock, so concurrent first calls return the same code.
#include <string>

#include "platform/keychain.hpp"
#include "platform/user_defaults.hpp"

namespace zyl::host {

struct ZYLPairingPreferences {
  // "ABCDEFGHJKLMNPQRSTUVWXYZ23456789": no I, O, 0 or 1.
  static constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  static constexpr std::string_view kRequiredKey = "requirePairingCode";
  static constexpr std::string_view kLegacyCodeKey = "pairingCode";
  static constexpr std::string_view kKeychainService = "com.zyl.stream.host.pairing";
  static constexpr std::string_view kKeychainAccount = "pairingCode";

  static bool required(const platform::UserDefaults& defaults);
  static void setRequired(bool value, platform::UserDefaults& defaults);
  // The stored code when it is four alphabet symbols, else a new one.
  static std::string localCode(platform::UserDefaults& defaults, const platform::Keychain& keychain);
  static bool validCode(std::string_view code);
};

}  // namespace zyl::host
