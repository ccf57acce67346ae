#pragma once
// Proves that a session library file is the build the application was made
// for: its ELF shape, the SHA-256 of the whole file against a manifest's
// digest, and its detached signature (<library>.sig, ECDSA P-256 over that
// SHA-256) by the build's signing key, with the file owned by root or this
// user and writable by nobody else. Keeps no state; any thread.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/unique_fd.hpp"

namespace zyl::smart::ZYLSmartLibraryIntegrity {

// The one failure of a library check; callers report it as
// "smart_payload_integrity".
struct Failure : std::exception {
  enum class Case { invalidLibrary };
  Case value = Case::invalidLibrary;
  const char* what() const noexcept override { return "invalidLibrary"; }
};

// Lower-case hexadecimal SHA-256 of the library file. Throws Failure for a
// link, a file that is not a regular 64 B..256 MiB ELF64 shared object of
// this build's machine, or one whose size changed while read;
// std::system_error for the platform's file errors.
std::string payloadDigest(const std::filesystem::path& library);

// Throws Failure unless `expected` is 64 characters equal to the payload
// digest and the signature and file ownership are accepted; file errors
// like payloadDigest.
void verify(const std::filesystem::path& library, const std::optional<std::string>& expected);

// verify(), keeping open the descriptor whose bytes were checked, so the
// loader maps exactly them whatever happens to the path afterwards.
platform::UniqueFd verifiedDescriptor(const std::filesystem::path& library, const std::optional<std::string>& expected);

}  // namespace zyl::smart::ZYLSmartLibraryIntegrity
