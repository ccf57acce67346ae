/*
 * treeAccepted decides whether a folder holds exactly the signed build. It checks the root folder,
 * then loads the record and the listing, each against its detached signature, and parses the
 * listing only after that. A walk of the tree compares every entry with the listing, and the
 * record's fields are judged last. Any failure, exceptions included, ends in a plain refusal.
 */
#include "update-helper/application_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/code_signature.hpp"
#include "platform/unique_fd.hpp"
#include "update-helper/bundle_listing.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/tree_at.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

// A listing line is at most a few hundred bytes: ample for the largest
// listing parseListing accepts.
constexpr std::size_t kListingLimit = 64 * 1024 * 1024;

// The whole regular file below the tree, or nothing past `limit` bytes.
std::optional<std::string> boundedContent(int tree, std::string_view relative, std::size_t limit) {
  // O_NONBLOCK keeps the open from waiting on a FIFO put in the file's place; the type check on
  // the open descriptor then refuses it.
  const auto fd = openBelow(tree, relative, O_RDONLY | O_NONBLOCK);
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
    // Checked after each block, so memory stays within the limit plus one 64 KiB block even if the
    // file grows while it is read. Content of exactly `limit` bytes is accepted.
    if (content.size() > limit) return std::nullopt;
  }
}

// The signed file's bytes, read once: the signature is checked over the
// very bytes the caller then reads.
std::optional<std::string> signedContent(int tree, std::string_view relative, std::size_t limit) {
  auto content = boundedContent(tree, relative, limit);
  const auto signatureFile = std::string(relative) + std::string(platform::kSignatureSuffix);
  const auto signature = boundedContent(tree, signatureFile, platform::kSignatureMaximum);
  if (!content || !signature) return std::nullopt;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(signature->data()),
                                            signature->size());
  // The signature covers the SHA-256 of the content, so the digest is taken from the string in
  // memory and not from a second read of the file.
  if (!platform::signatureBytesAccepted(bytes, bytesSha256(*content))) return std::nullopt;
  return content;
}

bool owned(const struct stat& attributes) {
  return attributes.st_uid == 0 || attributes.st_uid == ::geteuid();
}

// `seen` is the status the walk reported. The size is compared first, which spares hashing a file
// that cannot match.
bool fileMatches(int parent, const std::string& name, const struct stat& seen, const ListedEntry& listed) {
  if (static_cast<std::uint64_t>(seen.st_size) != listed.size) return false;
  const platform::UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  // The name is opened again after the walk looked at it. Equal inode and device numbers tie the
  // hashed file to the one whose owner, type and mode were checked.
  if (!fd || ::fstat(fd.get(), &opened) != 0 || opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev)
    return false;
  return lowerHex(descriptorSha256(fd.get())) == listed.sha256;
}

bool linkMatches(int parent, const std::string& name, const ListedEntry& listed) {
  // readlinkat cuts a long target without an error, so the buffer has room to show that it is
  // longer. For a listed target of 6 bytes the buffer is 8; a link of 8 bytes or more returns 8
  // and fails the comparison.
  std::vector<char> target(listed.target.size() + 2);
  const auto length = ::readlinkat(parent, name.c_str(), target.data(), target.size());
  return length >= 0 && std::string_view(target.data(), static_cast<std::size_t>(length)) == listed.target;
}

// "--deep --strict": every entry is the listed one, nothing unlisted is
// there, and every listed entry is.
bool contentsMatch(int tree, const Listing& listing) {
  std::size_t seen = 0;
  bool matches = true;
  walkTree(tree, [&](int parent, const std::string& name, const std::string& relative, const struct stat& status) {
    // The first mismatch is final: without this return, a later entry that matches would set
    // `matches` back to true.
    if (!matches) return false;
    // The mask keeps the setuid, setgid and sticky bits, so a file with mode 04755 does not pass
    // for 0755.
    const auto permissions = static_cast<mode_t>(status.st_mode & 07777);
    if (!owned(status)) {
      matches = false;
    } else if (outsideListing(relative)) {
      // These files cannot be in the listing, since parseListing refuses their names. They are
      // held to a fixed type and mode instead and are left out of `seen`.
      matches = S_ISREG(status.st_mode) && permissions == kDataMode;
    } else if (const auto listed = listing.find(relative); listed == listing.end()) {
      matches = false;
    } else {
      const auto& entry = listed->second;
      switch (entry.type) {
        case EntryType::folder:
          matches = S_ISDIR(status.st_mode) && permissions == entry.mode;
          break;
        case EntryType::file:
          matches = S_ISREG(status.st_mode) && permissions == entry.mode && fileMatches(parent, name, status, entry);
          break;
        case EntryType::link:
          // A link is compared by target alone; its permission bits are not looked at.
          matches = S_ISLNK(status.st_mode) && linkMatches(parent, name, entry);
          break;
      }
      ++seen;
    }
    return matches;
  });
  // Unlisted entries have failed already, so a lower count means something listed is absent: three
  // entries listed and two met gives 2 against 3.
  return matches && seen == listing.size();
}

bool recordAccepted(const Fields& record, std::string_view expectedVersion) {
  const auto value = [&record](const char* key) -> std::optional<std::string> {
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    return found->second;
  };
  const auto version = value("version");
  // A missing key yields an empty optional, which equals no string and so fails. The version must
  // be present even when the caller expects none in particular.
  return value("identifier") == kSigningIdentifier && value("architecture") == kBundleArchitecture && version &&
         (expectedVersion.empty() || *version == expectedVersion);
}

}  // namespace

bool treeAccepted(int tree, std::string_view expectedVersion) noexcept {
  try {
    struct stat root {};
    // Refuses only bits beyond kFolderMode: with 0755, a root of 0775 leaves 0020 and fails, while
    // 0700 leaves nothing and passes.
    if (::fstat(tree, &root) != 0 || !S_ISDIR(root.st_mode) || !owned(root) || (root.st_mode & 07777 & ~kFolderMode))
      return false;
    const auto recordText = signedContent(tree, kBundleRecord, kKeyValueLimit);
    const auto listingText = signedContent(tree, kBundleListing, kListingLimit);
    if (!recordText || !listingText) return false;
    const auto listing = parseListing(*listingText);
    if (!listing || !contentsMatch(tree, *listing)) return false;
    return recordAccepted(fields(*recordText), expectedVersion);
  } catch (...) {
    // The function is noexcept, so an exception from parsing, reading or allocation has to become
    // a refusal here instead of ending the process.
    return false;
  }
}

bool apple_app(const std::filesystem::path& tree, std::string_view expectedVersion) noexcept {
  const auto folder = openFolderAt(AT_FDCWD, tree.native());
  // The descriptor stays owned here and open for the whole check; treeAccepted only borrows it.
  return folder && treeAccepted(folder.get(), expectedVersion);
}

}  // namespace zyl::updates
