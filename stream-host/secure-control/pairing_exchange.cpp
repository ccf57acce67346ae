/*
 * Finds a shared library at run time, binds its functions and drives one pairing exchange through
 * them. The constructor does all the loading, so a finished object has its library, function
 * pointers and handle, and the later calls use them unchecked. Their order is left to the caller,
 * and a non-zero result from the library becomes an exception.
 */
#include "stream-host/secure-control/pairing_exchange.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLibraryName = "libzylpairing.so";

// The install's private library folder: <prefix>/lib/zyl-stream/ beside
// the <prefix>/bin/ that holds this executable.
std::optional<fs::path> privateLibraryFolder() {
  std::error_code error;
  const auto executable = fs::read_symlink("/proc/self/exe", error);
  if (error || !executable.is_absolute()) return std::nullopt;
  // Two parents up: /opt/zyl/bin/host gives /opt/zyl, then /opt/zyl/lib/zyl-stream.
  return executable.parent_path().parent_path() / "lib" / "zyl-stream";
}

template <typename Function>
Function symbol(void* library, const char* name) {
  void* address = ::dlsym(library, name);
  if (!address) throw ZYLSecureControlError::unavailable("Symbol secure pairing tidak tersedia");
  return reinterpret_cast<Function>(address);
}

}  // namespace

void ZYLPairingExchange::LibraryClose::operator()(void* library) const { ::dlclose(library); }

std::vector<fs::path> ZYLPairingExchange::libraryCandidates() {
  std::vector<fs::path> candidates;
  if (const char* variable = std::getenv(std::string(kLibraryVariable).c_str()); variable && *variable) {
    // A relative path is skipped without an error, and the install's folder is still tried.
    if (const fs::path path(variable); path.is_absolute()) candidates.push_back(path);
  }
  if (const auto folder = privateLibraryFolder()) candidates.push_back(*folder / kLibraryName);
  return candidates;
}

ZYLPairingExchange::ZYLPairingExchange(bool requester, const std::string& code) {
  for (const auto& candidate : libraryCandidates()) {
    // RTLD_NOW resolves undefined symbols at load, so a library with unmet ones fails here and the
    // next candidate gets its turn. One that opens but lacks a function looked up below throws
    // instead.
    library_.reset(::dlopen(candidate.c_str(), RTLD_LOCAL | RTLD_NOW));
    if (library_) break;
  }
  if (!library_) throw ZYLSecureControlError::unavailable("Library secure pairing tidak tersedia");
  const auto create = symbol<decltype(&zyl_pairing_create)>(library_.get(), "zyl_pairing_create");
  const auto destroy = symbol<decltype(&zyl_pairing_destroy)>(library_.get(), "zyl_pairing_destroy");
  write_ = symbol<decltype(&zyl_pairing_write)>(library_.get(), "zyl_pairing_write");
  read_ = symbol<decltype(&zyl_pairing_read)>(library_.get(), "zyl_pairing_read");
  proof_ = symbol<decltype(&zyl_pairing_proof)>(library_.get(), "zyl_pairing_proof");
  // Created after every lookup, so a missing symbol throws with no handle to destroy. unique_ptr
  // does not call `destroy` on a null handle.
  handle_ = {create(requester ? 1 : 0, code.c_str()), destroy};
  if (!handle_.get()) throw ZYLSecureControlError::pairingRejected();
}

platform::Bytes ZYLPairingExchange::write() {
  platform::Bytes message(kMessageLimit);
  std::size_t length = 0;
  // A length above the 1024-byte buffer is refused, as resize() would otherwise pad the message
  // with bytes the library never wrote.
  if (write_(handle_.get(), message.data(), message.size(), &length) != 0 || length > message.size())
    throw ZYLSecureControlError::pairingRejected();
  message.resize(length);
  return message;
}

void ZYLPairingExchange::read(platform::ByteView message) {
  if (read_(handle_.get(), message.data(), message.size()) != 0) throw ZYLSecureControlError::pairingRejected();
}

ZYLPairingExchange::Proof ZYLPairingExchange::proof(bool requester, std::string_view requesterKey,
                                                    std::string_view targetKey, std::string_view requesterID,
                                                    std::string_view targetID) {
  // The library reads NUL-terminated texts: an identifier cut short would
  // be proven as another one.
  if (requesterID.find('\0') != std::string_view::npos || targetID.find('\0') != std::string_view::npos)
    throw ZYLSecureControlError::invalidResponse();
  Proof proof{};
  std::size_t length = 0;
  // The temporary strings live until the whole condition is evaluated, so their pointers hold
  // during the call. A proof of 31 bytes is refused even when the result is 0.
  if (proof_(handle_.get(), requester ? 1 : 0, std::string(requesterKey).c_str(), std::string(targetKey).c_str(),
             std::string(requesterID).c_str(), std::string(targetID).c_str(), proof.data(), proof.size(),
             &length) != 0 ||
      length != kProofSize)
    throw ZYLSecureControlError::pairingRejected();
  return proof;
}

}  // namespace zyl::host
