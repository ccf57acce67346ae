#pragma once
// The downloaded package and its verification.
#include <filesystem>

#include "update-helper/release.hpp"

namespace zyl::updates {

// The cache folder's "package" with the platform's extension: ".dmg" for
// "macos", ".exe" for "windows", ".deb" for any other word.
std::filesystem::path package();

// Proves the package is the release's: "checksum" when it is a link, not a
// regular file, or of another size or digest; then extracts it (Mounted,
// "package_mount"), finds its application ("package_identity") and checks
// it with apple_app for the release's version ("signature"). The
// extraction is removed on every path.
void verify(const Release& release);

}  // namespace zyl::updates
