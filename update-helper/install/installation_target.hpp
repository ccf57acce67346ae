#pragma once
// The installed tree that an update replaces: where it may lie and what it
// must be.
#include <filesystem>
#include <string_view>

#include "update-helper/numbers.hpp"

namespace zyl::updates {

// Its presence marks a tree that a store installed and keeps up to date.
inline constexpr std::string_view kStoreReceipt = "share/zyl-stream/store-receipt";

// Checks the target for an update to `release`, in order: an absolute,
// lexically normal path that is not itself a link, whose last component is
// the package prefix's and which passes apple_app for any version
// ("installation_target"); its version read from its own bundle.tsv
// ("installation_target" when that cannot be read, the version's own word
// when it is malformed) older than the release ("downgrade"); no store
// receipt ("store_managed").
void checkInstallationTarget(const std::filesystem::path& target, const Version& release);

// Whether anything at all lies at `path` (a link included); a path that
// cannot be examined counts as taken.
bool taken(const std::filesystem::path& path);

}  // namespace zyl::updates
