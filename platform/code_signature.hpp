#pragma once
// The build's code signature: a detached ECDSA P-256 signature over a
// file's SHA-256, made with the build's signing key, beside the file under
// kSignatureSuffix; and who may have written a signed file. The session
// libraries and the update packages' trees are both checked this way.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace zyl::platform {

// A file's detached signature lies beside it under this suffix.
inline constexpr std::string_view kSignatureSuffix = ".sig";
// A DER ECDSA P-256 signature is at most 72 bytes; a larger file is not one.
inline constexpr std::size_t kSignatureMaximum = 256;

// The DER SubjectPublicKeyInfo of the P-256 key that signs the build's code.
std::string_view signingPublicKeyDer();

// True when <file>.sig is a DER ECDSA P-256 signature of `sha256` by the
// build's signing key. Every failure, a missing file included, is false.
bool signatureAccepted(const std::filesystem::path& file, std::span<const std::uint8_t, 32> sha256);
// The same for a signature already read (at most 256 bytes).
bool signatureBytesAccepted(std::span<const std::uint8_t> signature, std::span<const std::uint8_t, 32> sha256);

// Owned by root or by this process's user, and writable by neither group
// nor others: nobody else can have replaced the checked bytes in place.
bool ownershipAccepted(const struct stat& attributes);

// For the build's tools: the DER ECDSA signature of `sha256` with the PEM
// P-256 private key. Throws std::runtime_error when the key cannot be used.
std::vector<std::uint8_t> signDigest(std::span<const std::uint8_t, 32> sha256, const std::filesystem::path& privateKey);

}  // namespace zyl::platform
