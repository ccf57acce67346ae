#pragma once
// The digests of an application tree's files, as the build signs them in
// share/zyl-stream/bundle.sha256: one line per regular file, in byte order
// of the paths, "<64 lower-case hex>  <path relative to the tree>\n" (what
// sha256sum writes and checks). The listing and the two signatures are the
// only regular files it leaves out.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::updates {

// Relative path → lower-case hexadecimal SHA-256.
using Listing = std::map<std::string, std::string>;

// The listing's text; paths are taken as they are.
std::string formatListing(const Listing& listing);
// Nothing unless every line has the written form, a path that is relative,
// holds no empty, "." or ".." component and no control character, and is
// listed once.
std::optional<Listing> parseListing(std::string_view text);

// True for the files a listing never holds: itself and the signatures.
bool outsideListing(std::string_view relative);

struct TreeEntry {
  std::filesystem::path path;
  std::string relative;
  std::filesystem::file_type type;  // of the entry itself, links not followed
};
// Every entry below the tree, links not followed, in no set order. Errors
// of the file system pass through.
std::vector<TreeEntry> treeEntries(const std::filesystem::path& tree);

}  // namespace zyl::updates
