#pragma once
// Whether an application tree is the build's own, whole and unchanged.
#include <filesystem>
#include <string_view>

namespace zyl::updates {

// True when the tree passes, in order: the detached signatures of
// share/zyl-stream/bundle.tsv and bundle.listing by the build's key; every
// entry below the tree listed, of the listed type and mode (a link's
// target, a file's size and digest), owned by root or this user, and every
// listed entry there; the record's identifier and architecture; its
// version equal to `expectedVersion` unless that is empty; and the tree's
// own folder owned by root or this user, with no mode bit beyond 0755.
// Every component is opened without following a link. Never throws.
// (The name is the one the rest of the helper knows this check by.)
bool apple_app(const std::filesystem::path& tree, std::string_view expectedVersion) noexcept;
// The same for the tree of an open folder.
bool treeAccepted(int tree, std::string_view expectedVersion) noexcept;

}  // namespace zyl::updates
