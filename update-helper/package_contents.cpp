/*
 * Reads a Debian package through dpkg-deb as a tar stream, checks each member and unpacks the
 * application tree. inspectPackage makes a first pass that writes nothing and yields a
 * PackageTree: the parsed listing, the entry count and the byte total. extractTree takes that
 * result, makes a second pass with the same checks and creates the members below an open folder.
 * checkControl reads the other archive, the package's control data, on its own. Throwing part-way
 * is normal here: the Archive going out of scope ends its dpkg-deb run.
 */
#include "update-helper/package_contents.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/code_signature.hpp"
#include "platform/unique_fd.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/native.hpp"
#include "update-helper/tar_stream.hpp"
#include "update-helper/tree_at.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

constexpr const char* kExtractor = "/usr/bin/dpkg-deb";
constexpr std::uint64_t kListingMaximum = 64 * 1024 * 1024;
constexpr std::uint64_t kControlMaximum = 64 * 1024;

// The archive of one dpkg-deb run, read member by member.
class Archive {
 public:
  Archive(const std::filesystem::path& package, const char* which)
      : program_({kExtractor, which, native::utf8(package)}),
        stream_([this](char* buffer, std::size_t size) { return program_.read(buffer, size); }) {}

  std::optional<TarMember> next() { return stream_.next(); }
  std::size_t body(char* buffer, std::size_t size) { return stream_.body(buffer, size); }
  // Allocates the whole size at once, so callers bound the member's size first. A body that ends
  // early is a failure, never a shorter text.
  std::string smallBody(std::uint64_t size) {
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
      const auto count = body(text.data() + filled, text.size() - filled);
      if (count == 0) throw Failure("package_mount");
      filled += count;
    }
    return text;
  }
  // The rest of the output read and the program's end awaited: it must
  // have succeeded.
  void finish() {
    // Reading to the end comes before the wait: program_.finish closes the pipe, and a dpkg-deb
    // still writing its last blocks would then fail and make a good archive look broken.
    char block[65536];
    while (program_.read(block, sizeof block) > 0) {
    }
    if (program_.finish() != 0) throw Failure("package_mount");
  }

 private:
  // Declared before the stream on purpose: members are built in this order and destroyed in
  // reverse, so the program is there for as long as the stream's reader can call it. That reader
  // captures `this`, so an Archive must stay where it was built.
  native::ProgramOutput program_;
  TarStream stream_;
};

bool rootOwned(const TarMember& member) { return member.uid == 0 && member.gid == 0; }

// Where a member lies: a folder above the prefix (or the archive's root),
// the prefix, or below it (`relative` set).
enum class Place { above, prefix, inside, outside };

// Compares whole components by including the slash. With a prefix of "a/b", the paths "" and "a"
// are above, "a/b" is the prefix, "a/b/c" is inside with `relative` set to "c", and "a/bc" is
// outside. `relative` is left alone in every case but inside.
Place placeOf(const std::string& path, std::string& relative) {
  const std::string prefix(packagePrefix());
  if (path == prefix) return Place::prefix;
  if (path.starts_with(prefix + "/")) {
    relative = path.substr(prefix.size() + 1);
    return Place::inside;
  }
  if (path.empty() || prefix.starts_with(path + "/")) return Place::above;
  return Place::outside;
}

// The listing and its signatures: root's plain files, bounded.
std::optional<std::uint64_t> unlistedLimit(const std::string& relative) {
  if (relative == kBundleListing) return kListingMaximum;
  if (outsideListing(relative)) return platform::kSignatureMaximum;
  return std::nullopt;
}

// A link is compared by its target alone, since its mode has no say; a file needs its exact size
// as well as its mode. A type outside the enumeration matches nothing.
bool matchesListing(const TarMember& member, const ListedEntry& listed) {
  switch (listed.type) {
    case EntryType::folder:
      return member.kind == TarMember::Kind::folder && member.mode == listed.mode;
    case EntryType::file:
      return member.kind == TarMember::Kind::file && member.mode == listed.mode && member.size == listed.size;
    case EntryType::link:
      return member.kind == TarMember::Kind::link && member.target == listed.target;
  }
  return false;
}

// The checks every member passes, in both readings; answers its path
// below the prefix, or nothing for the folders down to the prefix.
std::optional<std::string> checkedPlace(const TarMember& member) {
  std::string relative;
  const auto place = placeOf(member.path, relative);
  // Place is judged before ownership, so a stray path reports "package_identity" whoever owns it.
  if (place == Place::outside) throw Failure("package_identity");
  if (!rootOwned(member)) throw Failure("signature");
  if (place != Place::inside) {
    if (member.kind != TarMember::Kind::folder || member.mode != kFolderMode) throw Failure("signature");
    return std::nullopt;
  }
  return relative;
}

void checkAgainstListing(const std::string& relative, const TarMember& member, const Listing& listing) {
  // The unlisted files cannot be looked up, so a fixed kind, mode and size limit stand in for an
  // entry. Any other path must be in the listing and agree with it.
  if (const auto limit = unlistedLimit(relative)) {
    if (member.kind != TarMember::Kind::file || member.mode != kDataMode || member.size > *limit)
      throw Failure("signature");
    return;
  }
  const auto listed = listing.find(relative);
  if (listed == listing.end() || !matchesListing(member, listed->second)) throw Failure("signature");
}

void checkRoom(int destination, const PackageTree& tree, const char* noSpace) {
  struct statvfs room {};
  if (::fstatvfs(destination, &room) != 0) throw Failure(noSpace);
  // statvfs counts f_bavail in units of f_frsize. With blocks of 4096, a tree of 10 entries and
  // 100000 bytes needs 100000 + 11 * 4096 = 145056 bytes, so 36 free blocks pass and 35 do not.
  const std::uint64_t block = room.f_frsize != 0 ? room.f_frsize : 4096;
  // Each entry takes at least a block of its own beside its bytes.
  const std::uint64_t needed = tree.bytes + (static_cast<std::uint64_t>(tree.entries) + 1) * block;
  const std::uint64_t available = static_cast<std::uint64_t>(room.f_bavail) * block;
  if (available < needed) throw Failure(noSpace);
  // Some file systems report no inode total at all; a zero there means there is nothing to
  // compare, not that the disk is full.
  if (room.f_files != 0 && room.f_favail < tree.entries + 1) throw Failure(noSpace);
}

std::string parentOf(const std::string& relative, std::string& name) {
  // A name without a slash lies directly in the destination and gets an empty parent; "a/b/c"
  // splits into "a/b" and "c".
  const auto slash = relative.rfind('/');
  if (slash == std::string::npos) {
    name = relative;
    return {};
  }
  name = relative.substr(slash + 1);
  return relative.substr(0, slash);
}

void writeBody(Archive& archive, int file, std::uint64_t size) {
  char block[65536];
  std::uint64_t written = 0;
  for (;;) {
    const auto count = archive.body(block, sizeof block);
    if (count == 0) break;
    written += count;
    // Checked before the block is written, so the file on disk never grows past its listed size.
    if (written > size) throw Failure("signature");  // never more than listed
    // write may take only part of a block, so the rest is offered again from `done`. A result of 0
    // counts as an error, or the loop would never end.
    for (std::size_t done = 0; done < count;) {
      const auto step = ::write(file, block + done, count - done);
      if (step < 0 && errno == EINTR) continue;
      if (step <= 0)
        throw std::filesystem::filesystem_error("cannot write the unpacked tree",
                                                std::error_code(errno, std::generic_category()));
      done += static_cast<std::size_t>(step);
    }
  }
  if (written != size) throw Failure("signature");
}

[[noreturn]] void throwError(const char* what, const std::string& relative) {
  throw std::filesystem::filesystem_error(what, std::filesystem::path(relative),
                                          std::error_code(errno, std::generic_category()));
}

void createMember(Archive& archive, int destination, const std::string& relative, const TarMember& member,
                  bool durable) {
  std::string name;
  // parentOf fills `name` as it answers the parent. The parent has to exist by now, so the archive
  // must bring a folder before what lies in it.
  const auto parent = openBelow(destination, parentOf(relative, name), O_RDONLY | O_DIRECTORY);
  if (!parent) throwError("cannot open the folder of", relative);
  switch (member.kind) {
    case TarMember::Kind::folder:
      // Closed until it is whole; opened to 0755 at the end.
      if (::mkdirat(parent.get(), name.c_str(), 0700) != 0) throwError("cannot make the folder", relative);
      return;
    case TarMember::Kind::link:
      if (::symlinkat(member.target.c_str(), parent.get(), name.c_str()) != 0)
        throwError("cannot make the link", relative);
      return;
    case TarMember::Kind::file: {
      // O_EXCL refuses a name that already exists, a link included, so nothing is overwritten. The
      // file stays private at 0600 while it fills.
      const platform::UniqueFd file(
          ::openat(parent.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!file) throwError("cannot make the file", relative);
      writeBody(archive, file.get(), member.size);
      // fchmod sets the mode exactly, where the mode given to openat would pass through the umask.
      // It precedes the fsync, so the sync comes after the last change to the file.
      if (::fchmod(file.get(), member.mode) != 0) throwError("cannot set the mode of", relative);
      if (durable && ::fsync(file.get()) != 0) throwError("cannot write to disk", relative);
      return;
    }
    case TarMember::Kind::other:
      break;
  }
  throw Failure("signature");
}

// Control fields as the build writes them: the value each must have, or
// nothing for any value.
std::map<std::string, std::optional<std::string>> acceptedFields(std::string_view version) {
  return {{"Package", "zyl-stream"},
            {"Version", std::string(version)},
            {"Architecture", std::string(kBundleArchitecture)},
            {"Maintainer", std::nullopt},
            {"Installed-Size", std::nullopt},
            {"Depends", std::nullopt},
            {"Recommends", std::nullopt},
            {"Section", std::nullopt},
            {"Priority", std::nullopt},
            {"Description", std::nullopt}};
}

void checkControlText(std::string_view text, std::string_view version) {
  const auto accepted = acceptedFields(version);
  std::set<std::string> seen;
  std::string last;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Each line has to end in a line feed; a text cut off in its last line is refused.
    if (end == std::string_view::npos) throw Failure("signature");
    const auto line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // `last` is still empty on the first line, so a text that opens with a continuation is refused
    // too. An empty line is no continuation and fails below for want of a colon.
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      // Only the description goes on over more lines.
      if (last != "Description") throw Failure("signature");
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) throw Failure("signature");
    std::string name(line.substr(0, colon));
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // Unknown and repeated names both fail. Only leading spaces were dropped from the value, so
    // for version 1.4.0 "Version: 1.4.0" passes and the same line with a trailing space does not.
    const auto rule = accepted.find(name);
    if (rule == accepted.end() || !seen.insert(name).second) throw Failure("signature");
    if (rule->second && value != *rule->second) throw Failure("signature");
    last = std::move(name);
  }
  for (const auto* required : {"Package", "Version", "Architecture"})
    if (!seen.contains(required)) throw Failure("signature");
}

}  // namespace

// The listing may come anywhere in the archive, so members are collected first and compared only
// after the whole archive has been read and dpkg-deb has ended with success.
PackageTree inspectPackage(const std::filesystem::path& package) {
  Archive archive(package, "--fsys-tarfile");
  std::vector<std::pair<std::string, TarMember>> members;
  std::set<std::string> paths;
  std::optional<std::string> listingText;
  PackageTree tree;
  while (const auto member = archive.next()) {
    const auto relative = checkedPlace(*member);
    // The full path is recorded, so a repeated folder above the prefix is refused as well,
    // although such folders are not counted as entries.
    if (!paths.insert(member->path).second) throw Failure("signature");  // a member twice
    if (!relative) continue;
    const auto limit = unlistedLimit(*relative);
    // Has to come before smallBody below, which allocates whatever size the member claims; here
    // that is held to 64 MiB for the listing. The mode is checked later, with the other members.
    if (limit && (member->kind != TarMember::Kind::file || member->size > *limit)) throw Failure("signature");
    if (*relative == kBundleListing) listingText = archive.smallBody(member->size);
    if (members.size() >= kListedEntriesMaximum + 3) throw Failure("signature");
    tree.bytes += member->kind == TarMember::Kind::file ? member->size : 0;
    members.emplace_back(*relative, *member);
  }
  archive.finish();
  if (!listingText) throw Failure("signature");
  auto listing = parseListing(*listingText);
  if (!listing) throw Failure("signature");
  // Paths are unique and each one is either unlisted or matched to an entry, so equal counts prove
  // that no listed entry is absent: a listing of 5 entries needs exactly 8 members.
  std::size_t unlisted = 0;
  for (const auto& [relative, member] : members) {
    checkAgainstListing(relative, member, *listing);
    if (unlistedLimit(relative)) ++unlisted;
  }
  // The listing, its signature and the record's: all three, and every
  // listed entry.
  if (unlisted != 3 || members.size() != listing->size() + unlisted) throw Failure("signature");
  tree.listing = std::move(*listing);
  tree.entries = members.size();
  return tree;
}

// Expects an empty destination, as a name already there makes the creation fail. A failure leaves
// what was made so far in place; Mounted and swapTree remove it. `noSpace` is the failure word for
// a lack of room, which is tested before anything is written.
void extractTree(const std::filesystem::path& package, const PackageTree& tree, int destination,
                 const char* noSpace, bool durable) {
  checkRoom(destination, tree, noSpace);
  Archive archive(package, "--fsys-tarfile");
  std::set<std::string> made;
  while (const auto member = archive.next()) {
    const auto relative = checkedPlace(*member);
    if (!relative) continue;
    // The package is read anew here, so each member is held against the listing from the
    // inspection before it is created; a file that changed in between is not taken on the strength
    // of the first pass.
    checkAgainstListing(*relative, *member, tree.listing);
    if (!made.insert(*relative).second) throw Failure("signature");
    createMember(archive, destination, *relative, *member, durable);
  }
  archive.finish();
  // Extra and repeated members were refused in the loop; the count catches missing ones.
  if (made.size() != tree.entries) throw Failure("signature");
  // The folders, closed while they filled, open to others now.
  for (auto entry = tree.listing.rbegin(); entry != tree.listing.rend(); ++entry) {
    if (entry->second.type != EntryType::folder) continue;
    const auto folder = openBelow(destination, entry->first, O_RDONLY | O_DIRECTORY);
    if (!folder || ::fchmod(folder.get(), kFolderMode) != 0) throwError("cannot set the mode of", entry->first);
  }
  // The destination stands for the prefix folder, which is not among the entries handled above, so
  // it gets its mode separately.
  if (::fchmod(destination, kFolderMode) != 0) throwError("cannot set the mode of", ".");
  // Comes after the last mode change, so the sync does not run ahead of the folders' final state.
  if (durable) syncTree(destination);
}

void checkControl(const std::filesystem::path& package, std::string_view version) {
  Archive archive(package, "--ctrl-tarfile");
  std::optional<std::string> control;
  while (const auto member = archive.next()) {
    if (!rootOwned(*member)) throw Failure("signature");
    if (member->path.empty() && member->kind == TarMember::Kind::folder) continue;
    // The control file is the only one accepted, and only once: a maintainer script such as
    // "postinst" makes the whole package fail.
    if (member->path != "control" || member->kind != TarMember::Kind::file || member->size > kControlMaximum || control)
      throw Failure("signature");
    control = archive.smallBody(member->size);
  }
  archive.finish();
  if (!control) throw Failure("signature");
  checkControlText(*control, version);
}

}  // namespace zyl::updates
