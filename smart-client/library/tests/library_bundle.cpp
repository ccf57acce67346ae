/*
 * Lays out a bundle in a temporary folder and points ZYL_BUNDLE_ROOT at it, so that tests can fill
 * it with built doubles and then alter single files. The constructor makes the folders, and
 * install must run before readManifest has a manifest to parse. Both manifest writers end in
 * writeManifestText, which takes any text, valid JSON or not.
 */
#include "smart-client/library/tests/library_bundle.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

namespace zyl::smart::test {

// folder_ is declared before root_, so its path exists when the variable is set, and root_ is
// destroyed first.
LibraryBundle::LibraryBundle() : root_("ZYL_BUNDLE_ROOT", folder_.path().string()) {
  std::filesystem::create_directories(folder_.path() / "lib" / "zyl-stream");
  std::filesystem::create_directories(folder_.path() / "share" / "zyl-stream" / "ZYLSmart");
}

std::filesystem::path LibraryBundle::library(Library which) const {
  return folder_.path() / "lib" / "zyl-stream" /
         (which == Library::webrtc ? "libzyl_webrtc.so" : "libzyl-signaling.so");
}

std::filesystem::path LibraryBundle::manifest(Library which) const {
  return folder_.path() / "share" / "zyl-stream" / "ZYLSmart" /
         (which == Library::webrtc ? "sdk-manifest.json" : "signaling-manifest.json");
}

void LibraryBundle::install(Library which, const std::filesystem::path& built) {
  auto builtManifest = built;
  // Replaces the ending, while the signature's is appended: x.so goes with x.json but x.so.sig.
  builtManifest.replace_extension(".json");
  install(which, built, builtManifest);
}

void LibraryBundle::install(Library which, const std::filesystem::path& built,
                            const std::filesystem::path& builtManifest) {
  const auto options = std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy_file(built, library(which), options);
  std::filesystem::copy_file(built.string() + ".sig", library(which).string() + ".sig", options);
  std::filesystem::copy_file(builtManifest, manifest(which), options);
}

void LibraryBundle::installGoodPair() {
  install(Library::webrtc, DOUBLE_WEBRTC);
  install(Library::signaling, DOUBLE_SIGNALING);
}

platform::Json LibraryBundle::readManifest(Library which) const { return platform::parseJson(readFile(manifest(which))); }

void LibraryBundle::writeManifest(Library which, const platform::Json& document) const {
  writeManifestText(which, document.dump());
}

void LibraryBundle::writeManifestText(Library which, const std::string& text) const {
  // Removing first puts the text in a new file, not through the old one; a missing manifest is no
  // error.
  std::filesystem::remove(manifest(which));
  writeFile(manifest(which), text);
}

std::string failureWord(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZYLSmartError& error) {
    // A bare code therefore also proves that authentication is false and status is 0.
    if (error.authentication() || error.status() != 0) return "unexpected fields with " + error.code();
    return error.code();
  } catch (const std::exception& other) {
    return std::string("other error: ") + other.what();
  }
  return "no failure";
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    // Without a line feed, end is npos and substr stops at the text's end. "a\n\nb" gives "a", ""
    // and "b"; "a\n" gives just "a".
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zyl::smart::test
