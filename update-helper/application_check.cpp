#include "update-helper/application_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>

#include "platform/code_signature.hpp"
#include "platform/unique_fd.hpp"
#include "update-helper/bundle_listing.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

// A listing line is a digest, two spaces and a path: ample for trees of
// tens of thousands of files.
constexpr std::size_t kListingLimit = 8 * 1024 * 1024;

// The whole file, not through a link, or nothing past `limit` bytes.
std::optional<std::string> boundedContent(const std::filesystem::path& path, std::size_t limit) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat attributes {};
  if (!fd || ::fstat(fd.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode)) return std::nullopt;
  std::string content;
  char block[65536];
  for (;;) {
    const auto count = ::read(fd.get(), block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return content;
    content.append(block, static_cast<std::size_t>(count));
    if (content.size() > limit) return std::nullopt;
  }
}

// The signed file's bytes, read once: the signature is checked over the
// very bytes the caller then reads.
std::optional<std::string> signedContent(const std::filesystem::path& path, std::size_t limit) {
  auto content = boundedContent(path, limit);
  if (!content || !platform::signatureAccepted(path, bytesSha256(*content))) return std::nullopt;
  return content;
}

bool inside(const std::filesystem::path& root, const std::filesystem::path& candidate) {
  const auto relative = candidate.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// "--deep --strict": every listed file is there and unchanged, nothing
// unlisted is, and no link points out of the tree.
bool contentsMatch(const std::filesystem::path& tree, const Listing& listing) {
  const auto root = std::filesystem::canonical(tree);
  std::set<std::string> seen;
  for (const auto& entry : treeEntries(tree)) {
    switch (entry.type) {
      case std::filesystem::file_type::directory:
        break;
      case std::filesystem::file_type::symlink:
        if (!inside(root, std::filesystem::weakly_canonical(entry.path))) return false;
        break;
      case std::filesystem::file_type::regular: {
        if (outsideListing(entry.relative)) break;
        const auto listed = listing.find(entry.relative);
        if (listed == listing.end() || digest(entry.path) != listed->second) return false;
        seen.insert(entry.relative);
        break;
      }
      default:
        return false;  // a device, socket or pipe cannot be listed
    }
  }
  return seen.size() == listing.size();
}

bool recordAccepted(const Fields& record, std::string_view expectedVersion) {
  const auto value = [&record](const char* key) -> std::optional<std::string> {
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    return found->second;
  };
  const auto version = value("version");
  return value("identifier") == kSigningIdentifier && value("architecture") == kBundleArchitecture && version &&
         (expectedVersion.empty() || *version == expectedVersion);
}

bool owned(const std::filesystem::path& path, bool directory) {
  struct stat attributes {};
  if (::lstat(path.c_str(), &attributes) != 0) return false;
  if (directory ? !S_ISDIR(attributes.st_mode) : !S_ISREG(attributes.st_mode)) return false;
  return platform::ownershipAccepted(attributes);
}

bool assessed(const std::filesystem::path& tree) {
  return owned(tree, true) && owned(tree / "bin", true) && owned(tree / kBundleExecutable, false);
}

}  // namespace

bool apple_app(const std::filesystem::path& tree, std::string_view expectedVersion) noexcept {
  try {
    const auto recordText = signedContent(tree / kBundleRecord, kKeyValueLimit);
    const auto listingText = signedContent(tree / kBundleDigests, kListingLimit);
    if (!recordText || !listingText) return false;
    const auto listing = parseListing(*listingText);
    if (!listing || !contentsMatch(tree, *listing)) return false;
    if (!recordAccepted(fields(*recordText), expectedVersion)) return false;
    return assessed(tree);
  } catch (...) {
    return false;
  }
}

}  // namespace zyl::updates
