#include "update-helper/bundle_listing.hpp"

#include "platform/code_signature.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

constexpr std::size_t kDigestLength = 64;
constexpr std::string_view kSeparator = "  ";

bool lowerHex(std::string_view text) {
  if (text.size() != kDigestLength) return false;
  for (const char digit : text)
    if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'))) return false;
  return true;
}

bool pathAccepted(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  for (const char byte : path)
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) return false;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto component = path.substr(0, slash);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    if (path.empty()) return false;  // a trailing slash
  }
  return true;
}

}  // namespace

std::string formatListing(const Listing& listing) {
  std::string text;
  for (const auto& [path, sha256] : listing) {
    text += sha256;
    text += kSeparator;
    text += path;
    text += '\n';
  }
  return text;
}

std::optional<Listing> parseListing(std::string_view text) {
  Listing listing;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // every line ends
    const auto line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.size() < kDigestLength + kSeparator.size() + 1) return std::nullopt;
    const auto sha256 = line.substr(0, kDigestLength);
    const auto path = line.substr(kDigestLength + kSeparator.size());
    if (!lowerHex(sha256) || line.substr(kDigestLength, kSeparator.size()) != kSeparator || !pathAccepted(path) ||
        outsideListing(path))
      return std::nullopt;
    if (!listing.emplace(std::string(path), std::string(sha256)).second) return std::nullopt;
  }
  return listing;
}

bool outsideListing(std::string_view relative) {
  const std::string signature(platform::kSignatureSuffix);
  return relative == kBundleDigests || relative == std::string(kBundleDigests) + signature ||
         relative == std::string(kBundleRecord) + signature;
}

std::vector<TreeEntry> treeEntries(const std::filesystem::path& tree) {
  std::vector<TreeEntry> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
    const auto& path = entry.path();
    entries.push_back({path, path.lexically_relative(tree).native(), entry.symlink_status().type()});
  }
  return entries;
}

}  // namespace zyl::updates
