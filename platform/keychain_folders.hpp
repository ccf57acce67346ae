#pragma once
// The folders of the file keychain, opened so that no other user can have
// put them there or can move them later: each folder on the way from "/" is
// opened from the one above it without following a link, and each must
// belong to this user or to root and be closed to other users' writes (a
// sticky folder such as /tmp may be open to them: nobody else can move
// what this user or root owns in it). A link on the way is followed only
// when it lies in such a folder and is not the keychain's own root; the
// root itself must be a link only when it was named explicitly.
//
// Without these rules another user who owns or can write a folder above the
// store could swap the root for a link: the store would then tighten and
// write into a folder of that user's choosing.
#include <filesystem>

#include "platform/keychain.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::platform::keychain_folders {

struct RootRules {
  // Make the root and the folders above it that are missing, mode 0700.
  bool create = false;
  // The root was named explicitly: a link there is followed (by the rules
  // above from the folder it lies in).
  bool mayBeLink = false;
};

// Opens the root as a folder of the store: this user's, no group or other
// write bit (one others could only enter is tightened to 0700). Not found
// when it or a folder above it is missing and `create` is false; the I/O
// status for everything refused, a file where a folder belongs included.
KeychainStatus openRoot(const std::filesystem::path& root, RootRules rules, UniqueFd& fd);

// Each folder below the opened root down to `relative` that exists, by the
// same rules as the root, none of them a link. Success when a folder on the
// way is missing or is a plain file (nothing can lie below it).
KeychainStatus secureBelow(int root, const std::filesystem::path& relative);

}  // namespace zyl::platform::keychain_folders
