/*
 * Converts a bundle listing between its text, one tab-separated line per entry, and a Listing
 * keyed by path. parseListing splits each line, lets the first field decide how many fields follow
 * and what they mean, and checks the path before storing the entry. Once all lines are in, it
 * checks that each entry's folder is listed too. One bad line refuses the whole text, so callers
 * never get a partial listing.
 */
#include "update-helper/bundle_listing.hpp"

#include <charconv>
#include <vector>

#include "platform/code_signature.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

// A SHA-256 digest is 32 bytes, written as two hex digits each.
constexpr std::size_t kDigestLength = 64;

// Upper case is refused, so a digest has one spelling and can later be compared as plain text.
bool lowerHex(std::string_view text) {
  if (text.size() != kDigestLength) return false;
  for (const char digit : text)
    if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'))) return false;
  return true;
}

// Control bytes include the tab and newline that separate fields and lines. The cast matters where
// char is signed: bytes from 0x80 up, as in UTF-8 names, would otherwise be negative and count as
// below 0x20.
bool printable(std::string_view text) {
  for (const char byte : text)
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) return false;
  return true;
}

// Non-empty components, none "." or "..", no leading or trailing slash.
bool descendingPath(std::string_view path) {
  if (path.empty() || !printable(path)) return false;
  for (;;) {
    const auto slash = path.find('/');
    // Without a slash the position is npos, and substr then takes the rest of the path as the last
    // component. In "a//b" the second component is empty, which refuses the path.
    const auto component = path.substr(0, slash);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
    if (path.empty()) return false;
  }
}

// Empty fields are kept and n tabs give n + 1 fields, so even an empty line yields one field and
// entryOf may read fields[0] unchecked.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::optional<mode_t> mode(std::string_view text) {
  if (text == "0755") return 0755;
  if (text == "0644") return 0644;
  return std::nullopt;
}

std::optional<std::uint64_t> size(std::string_view text) {
  std::uint64_t value = 0;
  // A number has one written form: "0" passes and "007" does not. Twenty digits is the most a
  // 64-bit value can need, and from_chars reports those that still overflow.
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters: "12x" parses as 12 but stops one short of the end.
  if (error != std::errc() || end != text.data() + text.size() || value > kListedFileMaximum) return std::nullopt;
  return value;
}

// Every mode other than 0755 is written as 0644, which fits the two values mode() can return.
std::string modeText(mode_t mode) { return mode == 0755 ? "0755" : "0644"; }

// One line as an entry and its path; nothing when it has no written form.
std::optional<std::pair<std::string_view, ListedEntry>> entryOf(std::string_view line) {
  // The fields are views into the line, and so is the returned path: it is valid only while the
  // listing text is, until parseListing copies it.
  const auto fields = split(line);
  ListedEntry entry;
  if (fields[0] == "d" && fields.size() == 3) {
    entry.type = EntryType::folder;
    if (fields[1] != "0755") return std::nullopt;
    entry.mode = kFolderMode;
    return std::pair{fields[2], entry};
  }
  if (fields[0] == "f" && fields.size() == 5) {
    const auto listedMode = mode(fields[1]);
    const auto listedSize = size(fields[2]);
    if (!listedMode || !listedSize || !lowerHex(fields[3])) return std::nullopt;
    entry.type = EntryType::file;
    entry.mode = *listedMode;
    entry.size = *listedSize;
    entry.sha256 = std::string(fields[3]);
    return std::pair{fields[4], entry};
  }
  // A link line has its path second and its target last, whereas folder and file lines end with
  // the path.
  if (fields[0] == "l" && fields.size() == 3) {
    if (!linkTargetAccepted(fields[2])) return std::nullopt;
    entry.type = EntryType::link;
    entry.target = std::string(fields[2]);
    return std::pair{fields[1], entry};
  }
  return std::nullopt;
}

}  // namespace

// Paths, digests and targets are written as they stand, without checks; the text reads back only
// if they keep to the forms parseListing accepts.
std::string formatListing(const Listing& listing) {
  std::string text;
  for (const auto& [path, entry] : listing) {
    switch (entry.type) {
      case EntryType::folder:
        text += "d\t" + modeText(entry.mode) + "\t" + path;
        break;
      case EntryType::file:
        text += "f\t" + modeText(entry.mode) + "\t" + std::to_string(entry.size) + "\t" + entry.sha256 + "\t" + path;
        break;
      case EntryType::link:
        text += "l\t" + path + "\t" + entry.target;
        break;
    }
    text += '\n';
  }
  return text;
}

// An empty text gives an empty listing, not a failure.
std::optional<Listing> parseListing(std::string_view text) {
  Listing listing;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // every line ends
    const auto line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const auto parsed = entryOf(line);
    if (!parsed || !descendingPath(parsed->first) || outsideListing(parsed->first)) return std::nullopt;
    // emplace leaves an existing entry alone and reports false, so a path listed twice refuses the
    // text.
    if (!listing.emplace(std::string(parsed->first), parsed->second).second) return std::nullopt;
    if (listing.size() > kListedEntriesMaximum) return std::nullopt;
  }
  // Every entry lies in a folder the listing names (or at the top).
  for (const auto& [path, entry] : listing) {
    // This waits for the full map because a folder's line may follow those of its contents.
    // Checking the direct parent is enough: "lib/qt/a.so" needs "lib/qt", which is itself an entry
    // and in turn needs "lib".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) continue;
    const auto folder = listing.find(path.substr(0, slash));
    if (folder == listing.end() || folder->second.type != EntryType::folder) return std::nullopt;
  }
  return listing;
}

// A target must descend, so absolute targets and those with ".." are refused.
bool linkTargetAccepted(std::string_view target) { return descendingPath(target); }

// The listing cannot contain its own digest, and the two signature files stand beside it. The
// record itself is not exempt, so it has to be listed like other files.
bool outsideListing(std::string_view relative) {
  const std::string signature(platform::kSignatureSuffix);
  return relative == kBundleListing || relative == std::string(kBundleListing) + signature ||
         relative == std::string(kBundleRecord) + signature;
}

std::uint64_t listedBytes(const Listing& listing) {
  std::uint64_t total = 0;
  for (const auto& [path, entry] : listing) total += entry.size;  // at most 2^36 × 200000: no overflow
  return total;
}

}  // namespace zyl::updates
