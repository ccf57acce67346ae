#pragma once
// Whether an application tree is the build's own, whole and unchanged.
#include <filesystem>
#include <string_view>

namespace zyl::updates {

// True when the tree passes, in order: the detached signatures of
// share/zyl-stream/bundle.tsv and bundle.sha256 by the build's key; every
// listed file present and matching, no unlisted regular file, no link that
// leaves the tree and nothing but folders, files and links; the record's
// identifier and architecture; its version equal to `expectedVersion`
// unless that is empty; and the tree root, bin/ and bin/zyl-stream owned by
// root or the user and writable by neither group nor others. Never throws.
// (The name is the one the rest of the helper knows this check by.)
bool apple_app(const std::filesystem::path& tree, std::string_view expectedVersion) noexcept;

}  // namespace zyl::updates
