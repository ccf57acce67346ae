#pragma once
// The signed description of every entry of an application tree, as the
// build writes it in share/zyl-stream/bundle.listing: one line per entry
// below the tree, in byte order of the paths, fields apart by a tab:
//   d <mode> <path>                  a folder
//   f <mode> <size> <sha256> <path>  a regular file
//   l <path> <target>                a symbolic link
// The listing and the two detached signatures are the only entries it
// leaves out. Modes are four octal digits: 0755 for a folder, 0755 or 0644
// for a file, so nothing listed is setuid, setgid, sticky or writable by
// anyone but its owner; a link's target is relative and only descends.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::updates {

enum class EntryType { folder, file, link };

struct ListedEntry {
  EntryType type = EntryType::file;
  mode_t mode = 0;         // the permission bits; 0 for a link
  std::uint64_t size = 0;  // a file's
  std::string sha256;      // a file's, lower-case hexadecimal
  std::string target;      // a link's

  friend bool operator==(const ListedEntry&, const ListedEntry&) = default;
};

// Relative path → entry.
using Listing = std::map<std::string, ListedEntry>;

inline constexpr mode_t kFolderMode = 0755;
inline constexpr mode_t kProgramMode = 0755;
inline constexpr mode_t kDataMode = 0644;
// What a listing may say of one file, and of all of them together.
inline constexpr std::uint64_t kListedFileMaximum = std::uint64_t{1} << 36;
inline constexpr std::size_t kListedEntriesMaximum = 200'000;

// The listing's text; entries are taken as they are.
std::string formatListing(const Listing& listing);
// Nothing unless every line has one of the written forms with an accepted
// mode, a path that is relative, holds no empty, "." or ".." component
// and no control character, lies in a listed folder and is listed once, a
// link target that passes linkTargetAccepted, and at most
// kListedEntriesMaximum entries.
std::optional<Listing> parseListing(std::string_view text);

// A relative target of non-empty components, none "." or "..", without
// control characters: whatever it names lies below the link's own folder.
bool linkTargetAccepted(std::string_view target);

// True for the files a listing never holds: itself and the signatures.
bool outsideListing(std::string_view relative);

// The bytes of every file the listing names.
std::uint64_t listedBytes(const Listing& listing);

}  // namespace zyl::updates
