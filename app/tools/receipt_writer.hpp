#pragma once
// Writes the receipts of a built session library: the manifest the
// application reads and the detached signature beside the library.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace zyl::tools {

enum class LibraryKind { webrtc, signaling };

// The manifest that describes this build's library of that kind with the
// given digest.
platform::Json libraryManifest(LibraryKind kind, const std::string& digest);

// DER ECDSA P-256 signature of the file's SHA-256 with the PEM private key.
// Throws std::runtime_error when the key or the file cannot be used.
std::vector<std::uint8_t> signLibrary(const std::filesystem::path& library, const std::filesystem::path& privateKey);

// Checks the library's shape, writes the manifest and <library>.sig, each
// through a temporary name. Throws std::runtime_error naming what failed.
void writeReceipts(LibraryKind kind, const std::filesystem::path& library, const std::filesystem::path& manifest,
                   const std::filesystem::path& privateKey);

}  // namespace zyl::tools
