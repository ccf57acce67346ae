#pragma once
// One code pairing exchange through libzylpairing, which the host loads at
// run time instead of linking: the library is opened when the exchange is
// made and released after the exchange handle is destroyed.
//
// The library is looked for, in this order, at $ZYL_PAIRING_LIBRARY_PATH
// (only an absolute path, so the working directory never chooses the code
// that is loaded) and in the install's private library folder,
// <prefix>/lib/zyl-stream/ for an executable in <prefix>/bin/.
//
// One attempt per object: write, read, write, read, then proofs. One thread
// at a time. The code and the proofs are never logged.
//
// Failures (ZYLSecureControlError): unavailable("Library secure pairing
// tidak tersedia") when no candidate opens, unavailable("Symbol secure
// pairing tidak tersedia") when one of the five functions is missing,
// pairingRejected for a code the library refuses and any failing step,
// invalidResponse for a NUL inside a device identifier.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pairing/zyl_pairing.h"
#include "platform/keychain.hpp"

namespace zyl::host {

class ZYLPairingExchange {
 public:
  static constexpr std::string_view kLibraryVariable = "ZYL_PAIRING_LIBRARY_PATH";
  static constexpr std::size_t kMessageLimit = 1024;
  static constexpr std::size_t kProofSize = 32;
  using Proof = std::array<std::uint8_t, kProofSize>;

  // The library paths tried, in order, from the environment and this
  // executable's location as they are now.
  static std::vector<std::filesystem::path> libraryCandidates();

  // Loads the library and creates the exchange for this side's role (the
  // requester typed the code) and `code`, passed to the library unchanged.
  ZYLPairingExchange(bool requester, const std::string& code);
  ZYLPairingExchange(const ZYLPairingExchange&) = delete;
  ZYLPairingExchange& operator=(const ZYLPairingExchange&) = delete;

  // This side's next round message.
  platform::Bytes write();
  // The peer's next round message.
  void read(platform::ByteView message);
  // The requester's proof (`requester` true) or the target's, always over
  // the requester's key and identifier first.
  Proof proof(bool requester, std::string_view requesterKey, std::string_view targetKey, std::string_view requesterID,
              std::string_view targetID);

 private:
  struct LibraryClose {
    void operator()(void* library) const;
  };

  std::unique_ptr<void, LibraryClose> library_;  // declared first: released after the handle
  decltype(&zyl_pairing_write) write_ = nullptr;
  decltype(&zyl_pairing_read) read_ = nullptr;
  decltype(&zyl_pairing_proof) proof_ = nullptr;
  std::unique_ptr<void, decltype(&zyl_pairing_destroy)> handle_{nullptr, nullptr};
};

}  // namespace zyl::host
