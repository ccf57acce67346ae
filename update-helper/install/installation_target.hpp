#pragma once
// The installed tree that an update replaces: where it may lie, how the
// installation reaches it, and what it must be.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"
#include "update-helper/numbers.hpp"

namespace zyl::updates {

// Its presence marks a tree that a store installed and keeps up to date.
inline constexpr std::string_view kStoreReceipt = "share/zyl-stream/store-receipt";
// Where the installed helper lies in its tree.
inline constexpr std::string_view kInstalledHelper = "lib/zyl-stream/zyl-update-helper";

// The installed tree as every later step reaches it: its parent folder,
// opened once without following a link, and its name in it.
struct InstallationPlace {
  platform::UniqueFd parent;  // not open when the path has no accepted form
  std::string name;
  std::filesystem::path path;  // as the place was found, for dpkg and messages
};

// The user's: the target of the command line. The parent is opened only
// for an absolute, lexically normal path whose last component is the
// package prefix's.
InstallationPlace userPlace(const std::filesystem::path& target);

// Root's: the tree its own executable lies in (/proc/self/exe less
// lib/zyl-stream/zyl-update-helper), every folder from "/" down to its
// parent opened without following a link and root's, closed to others'
// writes, the tree too, and the helper found there the one running.
// "installation_target" otherwise.
InstallationPlace rootPlace();

// Checks the target for an update to `release`, in order: a place whose
// tree is a folder (not a link) that passes apple_app for any version
// ("installation_target"); its version read from its own bundle.tsv
// ("installation_target" when that cannot be read, the version's own word
// when it is malformed) older than the release ("downgrade"); no store
// receipt ("store_managed").
void checkInstallationTarget(const InstallationPlace& place, const Version& release);

// The tree opened at its place; not open when it is not a folder there.
platform::UniqueFd openTree(const InstallationPlace& place);

}  // namespace zyl::updates
