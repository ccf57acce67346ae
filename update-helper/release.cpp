/*
 * Turns feed text into a Release, or throws before any of it can be used. The text becomes a map,
 * the map is held to the known keys and the requested pair, and only then are the values copied
 * and checked. The url is never taken apart: release() builds the one acceptable url from the
 * checked values through packageName() and compares.
 */
#include "update-helper/release.hpp"

#include <array>
#include <string>

#include "update-helper/failure.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/numbers.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

constexpr std::array<std::string_view, 7> kFeedKeys = {"schema", "platform", "architecture", "version",
                                                       "url",    "sha256",   "bytes"};

// Upper-case digits fail too, so a digest has one spelling.
bool lowerHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char digit : text)
    if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'))) return false;
  return true;
}

}  // namespace

std::optional<std::string> packageName(std::string_view platform, std::string_view architecture,
                                       std::string_view version) {
  const std::string written(version);
  if (platform == "macos" && architecture == "arm64") return "ZYL-Stream-for-Mac-" + written + "-macOS-arm64.dmg";
  if (platform == "linux" && architecture == "amd64") return "ZYL-Stream-Linux-" + written + "-amd64.deb";
  if (platform == "windows" && architecture == "x64") return "ZYL-Stream-" + written + "-x64-Setup.exe";
  return std::nullopt;
}

Release release(std::string_view text, std::string_view platform, std::string_view architecture) {
  const auto map = fields(text);
  for (const auto key : kFeedKeys)
    if (!map.contains(std::string(key))) throw Failure("metadata_missing");
  // All seven keys are present by now, so an equal count proves there is no eighth, and at()
  // cannot throw.
  if (map.size() != kFeedKeys.size() || map.at("schema") != "1" || map.at("platform") != platform ||
      map.at("architecture") != architecture)
    throw Failure("metadata_platform");

  Release checked;
  checked.platform = map.at("platform");
  checked.architecture = map.at("architecture");
  checked.version = map.at("version");
  checked.url = map.at("url");
  checked.sha256 = map.at("sha256");
  checked.bytes = number(map.at("bytes"));
  // Called for its check alone, before the text goes into a file name.
  version(checked.version);

  // The maximum itself passes: 2147483648 is accepted, 2147483649 is not.
  if (checked.bytes == 0 || checked.bytes > kReleaseBytesMaximum || !lowerHexDigest(checked.sha256))
    throw Failure("metadata_digest");
  const auto name = packageName(checked.platform, checked.architecture, checked.version);
  if (!name) throw Failure("metadata_platform");
  // Whole-string equality, so an added query or another host fails.
  if (checked.url != origin() + "/downloads/" + *name) throw Failure("metadata_origin");
  return checked;
}

}  // namespace zyl::updates
