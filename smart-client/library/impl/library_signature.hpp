#pragma once
// The detached signature beside a session library, and who may have
// written the library file.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>

namespace zyl::smart::impl {

// True when <library>.sig is a DER ECDSA P-256 signature of `sha256` by the
// build's signing key. Every failure, a missing file included, is false.
bool signatureAccepted(const std::filesystem::path& library, std::span<const std::uint8_t, 32> sha256);

// Owned by root or by this process's user, and writable by neither group
// nor others: nobody else can have replaced the checked bytes in place.
bool ownershipAccepted(const struct stat& attributes);

}  // namespace zyl::smart::impl
