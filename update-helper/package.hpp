#pragma once
// The downloaded package and its verification.
#include <filesystem>

#include "update-helper/package_contents.hpp"
#include "update-helper/release.hpp"

namespace zyl::updates {

// The cache folder's "package" with the platform's extension: ".dmg" for
// "macos", ".exe" for "windows", ".deb" for any other word.
std::filesystem::path package();
// Its detached signature by the build's key, kept beside it:
// package() + ".sig".
std::filesystem::path packageSignature();

// Proves the package is the release's, each step before anything of the
// next is read: "checksum" when it is a link, not a regular file, or of
// another size or digest; "signature" unless the build signed those very
// bytes; then its control (checkControl) and its data archive
// (inspectPackage) as the build writes them; then its tree unpacked
// (Mounted, bounded by the listing's sizes) and checked with apple_app for
// the release's version ("signature"). The extraction is removed on every
// path. Answers the inspected tree.
PackageTree verify(const Release& release);

}  // namespace zyl::updates
